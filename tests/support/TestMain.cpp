#include "Files/Runner/Runner_VMServices.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    // The interpreter reaches the world through the seams the runner fills at start-up.
    Runner_InstallVMServices();
    return RUN_ALL_TESTS();
}
