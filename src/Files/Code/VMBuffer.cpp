#include "Files/Code/VMBuffer.h"

VMBuffer::~VMBuffer() = default;
