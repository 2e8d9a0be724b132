#pragma once
// The JSON description of a game folder: parsed by json-c, with the line of every value kept by
// its path ("settings.width", "scripts[2].code") so that errors can name file and line.

#include <map>
#include <string>

struct json_object;

class JsonDocument {
public:
    JsonDocument() = default;
    JsonDocument(const JsonDocument&) = delete;
    JsonDocument& operator=(const JsonDocument&) = delete;
    ~JsonDocument();

    // False with the message and its line when the text is not JSON.
    bool Parse(const std::string& text, std::string& error, int& errorLine);
    json_object* Root() const { return root_; }
    // The line of the value at the path, or of its nearest enclosing value that has one.
    int LineOf(std::string path) const;

private:
    json_object* root_ = nullptr;
    std::map<std::string, int> lines_;
};

// The member of an object; null when it has none.
json_object* JsonGet(json_object* object, const char* key);

// Paths of members and elements.
std::string JsonMember(const std::string& path, const std::string& key);
std::string JsonElement(const std::string& path, size_t index);
