#pragma once
// A small writer of skeleton JSON for the tests: each part is added as the fields of its JSON object
// (without braces), and Json() puts them together in the exported layout.

#include <string>
#include <utility>
#include <vector>

namespace skeleton_writer {

class SkeletonWriter {
public:
    // fields: further members, such as R"("length": 50, "rotation": 90)".
    SkeletonWriter& Bone(const std::string& name, const std::string& parent = "", const std::string& fields = "")
    {
        std::string bone = R"({"name": ")" + name + '"';
        if (!parent.empty())
            bone += R"(, "parent": ")" + parent + '"';
        m_bones.push_back(bone + More(fields) + '}');
        return *this;
    }
    SkeletonWriter& Slot(const std::string& name, const std::string& bone, const std::string& fields = "")
    {
        m_slots.push_back(R"({"name": ")" + name + R"(", "bone": ")" + bone + '"' + More(fields) + '}');
        return *this;
    }
    // The one attachment of a slot in the default skin: its key and its object's fields.
    SkeletonWriter& Attachment(const std::string& slot, const std::string& name, const std::string& fields)
    {
        m_attachments.push_back('"' + slot + R"(": {")" + name + R"(": {)" + fields + "}}");
        return *this;
    }
    SkeletonWriter& Ik(const std::string& fields) { return Add(m_ik, fields); }
    SkeletonWriter& Transform(const std::string& fields) { return Add(m_transform, fields); }
    SkeletonWriter& Path(const std::string& fields) { return Add(m_path, fields); }
    // An animation: the members of its object, such as R"("bones": {...})".
    SkeletonWriter& Animation(const std::string& name, const std::string& fields)
    {
        m_animations.push_back('"' + name + R"(": {)" + fields + '}');
        return *this;
    }

    std::string Json() const
    {
        std::string json = R"({"skeleton": {"spine": "3.8"}, "bones": [)" + Join(m_bones) + "]";
        json += R"(, "slots": [)" + Join(m_slots) + "]";
        json += R"(, "ik": [)" + Join(m_ik) + "]";
        json += R"(, "transform": [)" + Join(m_transform) + "]";
        json += R"(, "path": [)" + Join(m_path) + "]";
        json += R"(, "skins": [{"name": "default", "attachments": {)" + Join(m_attachments) + "}}]";
        json += R"(, "animations": {)" + Join(m_animations) + "}}";
        return json;
    }

private:
    static std::string More(const std::string& fields) { return fields.empty() ? "" : ", " + fields; }
    static std::string Join(const std::vector<std::string>& items)
    {
        std::string joined;
        for (const std::string& item : items)
            joined += (joined.empty() ? "" : ", ") + item;
        return joined;
    }
    SkeletonWriter& Add(std::vector<std::string>& list, const std::string& fields)
    {
        list.push_back('{' + fields + '}');
        return *this;
    }

    std::vector<std::string> m_bones, m_slots, m_attachments, m_ik, m_transform, m_path, m_animations;
};

} // namespace skeleton_writer
