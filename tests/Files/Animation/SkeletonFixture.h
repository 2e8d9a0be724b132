/*
 * Supplies a complete skeleton as two in-memory texts, so tests need no files. The atlas text is
 * parsed first, a SkeletonJson is built on the result, and that reads the JSON, whose attachments
 * find their regions by name. Renaming a region therefore means changing both texts.
 */
#pragma once
// A two-bone arm for the runtime's tests: a region on the upper arm, a mesh on the forearm, a
// bounding box, two skins and two animations with events.

#include "Files/Animation/Skeleton/Atlas.h"
#include "Files/Animation/Skeleton/SkeletonData.h"

#include <memory>
#include <string>

// How far the tests let a computed position or angle stray from the exact one.
inline constexpr float kSkeletonTolerance = 1e-4f;

namespace skeleton_fixture {

// The regions do not overlap on the 64 by 32 page: fore covers x 32 to 64 and y 0 to 16. The last
// two leave out rotate, orig, offset and index, so the parser's defaults are exercised too.
inline const char* const kAtlas = "arm.png\n"
                                  "size: 64, 32\n"
                                  "format: RGBA8888\n"
                                  "filter: Linear, Linear\n"
                                  "repeat: none\n"
                                  "upper\n"
                                  "  rotate: false\n"
                                  "  xy: 0, 0\n"
                                  "  size: 32, 8\n"
                                  "  orig: 32, 8\n"
                                  "  offset: 0, 0\n"
                                  "  index: -1\n"
                                  "upper-red\n"
                                  "  xy: 0, 8\n"
                                  "  size: 32, 8\n"
                                  "fore\n"
                                  "  xy: 32, 0\n"
                                  "  size: 32, 16\n";

// Tests depend on these numbers. With y down and the root at (100, 200), the upright upper arm of
// 32 puts the forearm at (100, 168). At 30 frames per second, wave lasts 30 frames and its hit at
// 0.5 falls on frame 15. Keep wave first, as a new instance is expected to start on it, and keep
// the exact text that opens the animations, since a test searches for it to insert another.
inline const char* const kJson = R"({
 "skeleton": {"spine": "3.8"},
 "bones": [
  {"name": "root"},
  {"name": "upper", "parent": "root", "length": 32, "rotation": 90},
  {"name": "fore", "parent": "upper", "length": 32, "x": 32}
 ],
 "slots": [
  {"name": "upper", "bone": "upper", "attachment": "upper"},
  {"name": "fore", "bone": "fore", "attachment": "fore", "color": "ff8000ff", "blend": "additive"},
  {"name": "hitbox", "bone": "fore", "attachment": "hitbox"}
 ],
 "skins": [
  {"name": "default", "attachments": {
   "upper": {"upper": {"x": 16, "width": 32, "height": 8}},
   "fore": {"fore": {"type": "mesh", "uvs": [0, 1, 1, 1, 1, 0, 0, 0], "triangles": [0, 1, 2, 2, 3, 0],
                     "vertices": [0, -8, 32, -8, 32, 8, 0, 8], "hull": 4}},
   "hitbox": {"hitbox": {"type": "boundingbox", "vertexCount": 4, "vertices": [0, -4, 32, -4, 32, 4, 0, 4]}}
  }},
  {"name": "red", "attachments": {
   "upper": {"upper": {"path": "upper-red", "x": 16, "width": 32, "height": 8}}
  }}
 ],
 "events": {"hit": {"int": 7, "string": "whack"}, "step": {}},
 "animations": {
  "wave": {
   "bones": {"fore": {"rotate": [{"time": 0, "angle": 0}, {"time": 1, "angle": 90}]}},
   "events": [{"time": 0.5, "name": "hit", "float": 2.5}, {"time": 1, "name": "step"}]
  },
  "reach": {
   "bones": {"upper": {"rotate": [{"time": 0, "angle": -90, "curve": "stepped"}, {"time": 2, "angle": 0}],
                       "translate": [{"time": 0, "x": 0, "y": 0}, {"time": 2, "x": 10, "y": 20}]}},
   "slots": {"fore": {"attachment": [{"time": 1, "name": null}]}}
  }
 }
})";

} // namespace skeleton_fixture
