#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace brimlow::testing {

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class TemporaryFolder {
public:
    TemporaryFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "brimlow-test-XXXXXX").string();
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (!::mkdtemp(name.data())) {
            throw std::runtime_error("mkdtemp failed");
        }
        path_ = std::filesystem::canonical(name.data());
    }
    ~TemporaryFolder() {
        std::error_code ignored;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string string() const { return path_.string(); }

private:
    std::filesystem::path path_;
};

// Sets an environment variable for the life of the object and puts back what was there before.
class ScopedEnvironment {
public:
    ScopedEnvironment(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
        if (const char* old = std::getenv(name_.c_str())) {
            old_ = old;
        }
        value ? ::setenv(name_.c_str(), value->c_str(), 1) : ::unsetenv(name_.c_str());
    }
    ~ScopedEnvironment() { old_ ? ::setenv(name_.c_str(), old_->c_str(), 1) : ::unsetenv(name_.c_str()); }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

// A temporary home: BRIMLOW_HOME and XDG_CONFIG_HOME point into a fresh folder while it lives.
class TemporaryHome {
public:
    TemporaryHome()
        : home_(folder_.string()), config_(folder_.string() + "/.config"),
          brimlowHome_("BRIMLOW_HOME", home_), xdgConfig_("XDG_CONFIG_HOME", config_) {}

    const std::string& home() const { return home_; }
    const std::string& config() const { return config_; }
    std::filesystem::path path() const { return folder_.path(); }

private:
    TemporaryFolder folder_;
    std::string home_;
    std::string config_;
    ScopedEnvironment brimlowHome_;
    ScopedEnvironment xdgConfig_;
};

} // namespace brimlow::testing
