#pragma once
// Encoders of packed texture pages, for test files and benchmarks: the plain "fioq" coding and the
// bzip2-packed "2zoq" form around it.

#include <cstdint>
#include <vector>

// pixels: width x height x 4 bytes (red, green, blue, alpha), rows top to bottom; width and height
// 1..65535.
std::vector<uint8_t> EncodePackedPage(const uint8_t* pixels, uint16_t width, uint16_t height);
std::vector<uint8_t> EncodePackedPageBzip2(const uint8_t* pixels, uint16_t width, uint16_t height);

// Wraps a complete "fioq" blob (or any bytes) as a "2zoq" blob with the given outer size and
// stated unpacked length, for refusal tests.
std::vector<uint8_t> PackPackedPageBody(const std::vector<uint8_t>& inner, uint16_t width, uint16_t height,
                                        uint32_t statedLength);
