#pragma once
// Reads skeleton data from the JSON text that skeleton editors export, resolving region and mesh
// attachments against an atlas. The reader keeps the reason of its last failure.
//
// What is read (numbers default to 0, scales and mixes to 1, colours to white). Parts, timelines,
// kinds and modes other than these are errors naming them; so is a text too large to read in
// bounded memory.
//   "skeleton": ignored
//   "bones":  [{"name", "parent" (a bone listed before it; none for the root), "length", "x", "y",
//              "rotation" (degrees), "scaleX", "scaleY", "shearX", "shearY", "transform" ("normal",
//              "onlyTranslation", "noRotationOrReflection", "noScale", "noScaleOrReflection")}]
//   "slots":  [{"name", "bone", "color" ("rrggbbaa" hex), "dark" ("rrggbb", the tint-black colour),
//              "attachment" (setup attachment name), "blend" ("normal", "additive", "multiply", "screen")}]
//   "ik":     [{"name", "order", "bones" (one, or a parent and its child), "target" (a bone), "mix",
//              "softness", "bendPositive" (true), "compress", "stretch", "uniform"}]
//   "transform": [{"name", "order", "bones", "target", "rotation", "x", "y", "scaleX", "scaleY",
//              "shearY" (offsets), "rotateMix", "translateMix", "scaleMix", "shearMix", "local", "relative"}]
//   "path":   [{"name", "order", "bones", "target" (a slot showing a path), "positionMode" ("fixed",
//              "percent"), "spacingMode" ("length", "fixed", "percent"), "rotateMode" ("tangent",
//              "chain", "chainScale"), "rotation", "position", "spacing", "rotateMix", "translateMix"}]
//   "skins":  [{"name", "attachments": {slot: {key: attachment}}}] (the skin named "default" is the
//             default skin); an object {skin name: {slot: {key: attachment}}} is read the same way
//   attachment: {"type": "region" (default), "mesh", "linkedmesh", "boundingbox", "clipping", "point"
//             or "path"; "name" (default: the key), "path" (default: the name) naming the atlas region;
//             region: "x", "y", "rotation", "scaleX", "scaleY", "width", "height", "color";
//             mesh: "uvs" (region-relative, 0..1), "triangles", "vertices", "hull", "width",
//             "height", "color"; linkedmesh: "parent" (a mesh of the same slot), "skin" (its skin;
//             default "default"), "deform" (true: follows the parent's deform keys), "width",
//             "height", "color"; boundingbox, clipping, path: "vertexCount", "vertices"; clipping:
//             "end" (the slot that ends the clip); path: "lengths" (the length at the end of each
//             curve), "closed", "constantSpeed" (true); point: "x", "y", "rotation"}. Vertices are
//             x, y pairs on the slot's bone, or, when there are more values than 2 × the vertex
//             count, weighted: per vertex a bone count, then bone index, x, y, weight for each bone.
//   "events": {name: {"int", "float", "string"}}
//   "animations": {name: {
//             "bones": {bone: {"rotate": [{"time", "angle"}], "translate": [{"time", "x", "y"}],
//                      "scale": [{"time", "x", "y"}], "shear": [{"time", "x", "y"}]}},
//             "slots": {slot: {"attachment": [{"time", "name" (null: none)}], "color": [{"time", "color"}],
//                      "twoColor": [{"time", "light" ("rrggbbaa"), "dark" ("rrggbb")}]}},
//             "ik": {constraint: [{"time", "mix", "softness", "bendPositive", "compress", "stretch"}]},
//             "transform": {constraint: [{"time", "rotateMix", "translateMix", "scaleMix", "shearMix"}]},
//             "path": {constraint: {"position": [{"time", "position"}], "spacing": [{"time", "spacing"}],
//                      "mix": [{"time", "rotateMix", "translateMix"}]}},
//             "deform": {skin: {slot: {attachment: [{"time", "offset", "vertices"}]}}} (vertices added
//                      from the offset on to the attachment's own, or to zero offsets of weighted ones),
//             "drawOrder" (or "draworder"): [{"time", "offsets": [{"slot", "offset"}]}] (slots in
//                      slot order, each moved by its offset from its setup place; no offsets: the
//                      setup order),
//             "events": [{"time", "name", "int", "float", "string"}]}}
//             Keys may carry "curve": "stepped", [cx1, cy1, cx2, cy2], or cx1 with "c2", "c3", "c4";
//             linear otherwise. An animation lasts until its last key.

#include "Files/Animation/Skeleton/SkeletonData.h"

#include <memory>
#include <string>

namespace skel {

class Atlas;

class SkeletonJson {
public:
    explicit SkeletonJson(const Atlas* atlas) : m_atlas(atlas) {}
    // Null, with Error() set, for text that is not JSON or names what does not exist.
    std::unique_ptr<SkeletonData> ReadSkeletonData(const char* text, size_t length);
    const std::string& Error() const { return m_error; }

private:
    const Atlas* m_atlas;
    std::string m_error;
};

} // namespace skel
