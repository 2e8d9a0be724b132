#pragma once
// Sets or clears environment variables for one test and puts the old values back.

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

class EnvOverride {
public:
    void Set(const char* name, const char* value)
    {
        if (m_saved.find(name) == m_saved.end()) {
            const char* old = std::getenv(name);
            m_saved[name] = old == nullptr ? std::nullopt : std::optional<std::string>(old);
        }
        if (value == nullptr)
            unsetenv(name);
        else
            setenv(name, value, 1);
    }

    ~EnvOverride()
    {
        for (const auto& [name, value] : m_saved) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }

private:
    std::map<std::string, std::optional<std::string>> m_saved;
};

// No display for one test (DISPLAY and WAYLAND_DISPLAY cleared), so that dialogs, message boxes and
// the window take their headless path.
class ScopedNoDisplay {
public:
    ScopedNoDisplay()
    {
        m_env.Set("DISPLAY", nullptr);
        m_env.Set("WAYLAND_DISPLAY", nullptr);
    }

private:
    EnvOverride m_env;
};
