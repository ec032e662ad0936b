// Stand-ins for the host database library's value types: ZqString (a UTF-16
// string) and ZqLocale (a product locale named like "en-US").
#pragma once

#include <string>
#include <string_view>

class ZqString {
public:
    ZqString() = default;
    explicit ZqString(std::u16string_view text) : text_(text) {}

    const char16_t* c_str() const { return text_.c_str(); }
    int length() const { return static_cast<int>(text_.size()); }
    bool isEmpty() const { return text_.empty(); }
    void clear() { text_.clear(); }
    ZqString& operator=(std::u16string_view text)
    {
        text_ = text;
        return *this;
    }
    ZqString& operator+=(std::u16string_view text)
    {
        text_ += text;
        return *this;
    }
    const std::u16string& str() const { return text_; }

private:
    std::u16string text_;
};

class ZqLocale {
public:
    ZqLocale() = default;
    explicit ZqLocale(std::string name) : name_(std::move(name)) {}

    // The locale's name, e.g. "en-US"; empty for "no locale".
    const std::string& name() const { return name_; }
    bool isEmpty() const { return name_.empty(); }
    bool operator==(const ZqLocale& other) const { return name_ == other.name_; }

private:
    std::string name_;
};
