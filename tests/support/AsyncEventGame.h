#pragma once
// A loaded game with one instance whose object records every asynchronous event (Other 60 to 75)
// with test_log_async, so a test can run the asynchronous pass and read what each event's
// async_load map held (AsyncLog, emptied when the game is made).

#include "support/InstanceGame.h"

struct AsyncEventGame {
    AsyncEventGame();
    ~AsyncEventGame();
    AsyncEventGame(const AsyncEventGame&) = delete;
    AsyncEventGame& operator=(const AsyncEventGame&) = delete;

    InstanceGame game;
};
