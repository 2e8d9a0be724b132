/*
 * Parses a JSON text with json-c and keeps, beside the tree, the line on which each value starts,
 * so that a later check can name the line of its error. Parse runs the tokener first, refuses a
 * null root or trailing text, and then has LineScanner walk the same text again to fill lines_.
 * JsonMember and JsonElement spell the paths when lines_ is filled, so callers of LineOf must
 * build theirs the same way. The tree belongs to JsonDocument: pointers from Root, JsonGet and
 * JsonAt are borrowed and end with it.
 */
#include "MkGame_Json.h"

#include <json-c/json.h>

#include <algorithm>

namespace {
// Walks text that json-c has accepted and records the line on which each value starts.
class LineScanner {
public:
    LineScanner(const std::string& text, std::map<std::string, int>& lines) : text_(text), lines_(lines) {}

    // Leaves i_ just past the value, which Container needs to find the comma or closing bracket
    // that follows.
    void Value(const std::string& path)
    {
        Skip();
        if (i_ >= text_.size())
            return;
        // emplace keeps the first line where a path occurs twice, as with a repeated key.
        lines_.emplace(path, line_);
        const char c = text_[i_];
        if (c == '{')
            Container(path, '}', true);
        else if (c == '[')
            Container(path, ']', false);
        else if (c == '"')
            String();
        else
            while (i_ < text_.size() && std::string_view(",]}/ \t\r\n").find(text_[i_]) == std::string_view::npos)
                ++i_;
    }

private:
    void Skip()
    {
        while (i_ < text_.size()) {
            const char c = text_[i_];
            if (c == '\n')
                ++line_;
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
                ++i_;
            else if (text_.compare(i_, 2, "//") == 0)
                while (i_ < text_.size() && text_[i_] != '\n')
                    ++i_;
            else if (text_.compare(i_, 2, "/*") == 0) {
                const size_t end = text_.find("*/", i_ + 2);
                const size_t stop = end == std::string::npos ? text_.size() : end + 2;
                // The comment is stepped through one character at a time so that its newlines
                // still count.
                for (; i_ < stop; ++i_)
                    if (text_[i_] == '\n')
                        ++line_;
            } else
                break;
        }
    }

    // Short escapes are decoded so that a key's path matches the decoded name: the n of \n sits at
    // 5 in `from`, and to[5] is a newline. An escaped quote is consumed with its backslash and so
    // does not end the string.
    std::string String()
    {
        std::string value;
        ++i_;
        while (i_ < text_.size() && text_[i_] != '"') {
            if (text_[i_] == '\\' && i_ + 1 < text_.size()) {
                const char e = text_[++i_];
                const std::string_view from = "\"\\/bfnrt", to = "\"\\/\b\f\n\r\t";
                const size_t k = from.find(e);
                value += k == std::string_view::npos ? e : to[k];
            } else
                value += text_[i_];
            ++i_;
        }
        ++i_;
        return value;
    }

    void Container(const std::string& path, char close, bool object)
    {
        ++i_;
        for (size_t index = 0;; ++index) {
            Skip();
            if (i_ >= text_.size())
                return;
            // Ends an empty container and one with a trailing comma too, since the steps below
            // leave the closing bracket unread.
            if (text_[i_] == close) {
                ++i_;
                return;
            }
            if (object) {
                const std::string key = String();
                Skip();
                if (i_ < text_.size() && text_[i_] == ':')
                    ++i_;
                Value(JsonMember(path, key));
            } else
                Value(JsonElement(path, index));
            Skip();
            if (i_ < text_.size() && text_[i_] == ',')
                ++i_;
            else if (i_ < text_.size() && text_[i_] != close)
                return;
        }
    }

    const std::string& text_;
    std::map<std::string, int>& lines_;
    size_t i_ = 0;
    int line_ = 1;
};
} // namespace

json_object* JsonGet(json_object* object, const char* key)
{
    // json-c holds a JSON null as a null pointer, so a member written as null looks the same as a
    // missing one.
    json_object* value = nullptr;
    return json_object_object_get_ex(object, key, &value) ? value : nullptr;
}

json_object* JsonAt(json_object* array, size_t index)
{
    return json_object_array_get_idx(array, index);
}

std::string JsonMember(const std::string& path, const std::string& key)
{
    return path.empty() ? key : path + "." + key;
}

std::string JsonElement(const std::string& path, size_t index)
{
    return path + "[" + std::to_string(index) + "]";
}

JsonDocument::~JsonDocument()
{
    if (root_ != nullptr)
        json_object_put(root_);
}

bool JsonDocument::Parse(const std::string& text, std::string& error, int& errorLine)
{
    json_tokener* tokener = json_tokener_new();
    if (tokener == nullptr) {
        error = "out of memory";
        errorLine = 1;
        return false;
    }
    // The length takes in the NUL that c_str() supplies. It tells the tokener that the text is
    // over; without it a bare number at the top would leave it waiting for more digits.
    json_object* root = json_tokener_parse_ex(tokener, text.c_str(), static_cast<int>(text.size()) + 1);
    const json_tokener_error status = json_tokener_get_error(tokener);
    const size_t offset = json_tokener_get_parse_end(tokener);
    json_tokener_free(tokener);
    // A text of just null parses with success yet gives a null root, hence the second test.
    if (status != json_tokener_success || root == nullptr) {
        if (root != nullptr)
            json_object_put(root);
        error = status == json_tokener_success ? "the description is empty" : json_tokener_error_desc(status);
        errorLine = 1;
        for (size_t i = 0; i < offset && i < text.size(); ++i)
            if (text[i] == '\n')
                ++errorLine;
        return false;
    }
    const size_t rest = text.find_first_not_of(" \t\r\n", offset);
    if (rest != std::string::npos && text[rest] != '\0') {
        json_object_put(root);
        error = "unexpected text after the description";
        errorLine = 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<long>(rest), '\n'));
        return false;
    }
    root_ = root;
    // The root is recorded under the empty path, where LineOf ends its search.
    LineScanner(text, lines_).Value("");
    return true;
}

int JsonDocument::LineOf(std::string path) const
{
    // Drops the last part of the path until a line is found: "scripts[2].code", then "scripts[2]",
    // "scripts" and at last the empty path of the root.
    for (;;) {
        if (const auto it = lines_.find(path); it != lines_.end())
            return it->second;
        if (path.empty())
            return 1;
        const size_t cut = path.find_last_of(".[");
        path = cut == std::string::npos ? std::string() : path.substr(0, cut);
    }
}
