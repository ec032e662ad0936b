// The checks the two grid codecs make before they recognise a file, told in words.
#include "grid_facts.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

namespace PixmereTool {

namespace {

char folded(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool sameIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (folded(a[i]) != folded(b[i]))
            return false;
    return true;
}

// As the ASCII grid codec finds a key: the first token that is the key or a leading part
// of it, without regard to case; its value is the next token.
bool hasValue(const std::vector<std::string_view>& tokens, std::string_view key)
{
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const std::string_view token = tokens[i];
        if (token.size() <= key.size() && sameIgnoringCase(token, key.substr(0, token.size())))
            return i + 1 < tokens.size();
    }
    return false;
}

std::string asciiGridCheck(const std::string& path)
{
    char head[1024];
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return {};
    const std::size_t got = std::fread(head, 1, sizeof head, file);
    std::fclose(file);
    std::string_view text(head, got);
    text = text.substr(0, text.find('\0'));
    std::vector<std::string_view> tokens;
    for (std::size_t i = 0; i < text.size();) {
        i = text.find_first_not_of(" \t\r\n", i);
        if (i == std::string_view::npos)
            break;
        const std::size_t end = std::min(text.find_first_of(" \t\r\n", i), text.size());
        tokens.push_back(text.substr(i, end - i));
        i = end;
    }
    static const char* const kKeys[] = {"ncols",     "nrows",     "xllcorner", "yllcorner",
                                        "xllcenter", "yllcenter", "cellsize"};
    bool looksLikeGrid = false;
    for (const char* key : kKeys)
        looksLikeGrid = looksLikeGrid || (!tokens.empty() && sameIgnoringCase(tokens.front(), key));
    if (!looksLikeGrid)
        return {};
    std::string missing;
    for (const char* key : {"ncols", "nrows", "cellsize"})
        if (!hasValue(tokens, key))
            missing += std::string(missing.empty() ? "" : " or ") + key;
    const std::string where = got == sizeof head ? " in its first 1024 bytes" : "";
    if (!missing.empty())
        return "an Arc/Info ASCII grid whose header has no " + missing + where;
    const bool corner = hasValue(tokens, "xllcorner") && hasValue(tokens, "yllcorner");
    const bool centre = hasValue(tokens, "xllcenter") && hasValue(tokens, "yllcenter");
    if (!corner && !centre)
        return "an Arc/Info ASCII grid whose header has neither an xllcorner/yllcorner nor an xllcenter/yllcenter "
               "pair" + where;
    return {};
}

// A coverage file by its name, or the folder's entry that differs from it only in case.
std::filesystem::path coverageFile(const std::filesystem::path& folder, const char* name)
{
    std::error_code error;
    if (std::filesystem::is_regular_file(folder / name, error))
        return folder / name;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (sameIgnoringCase(it->path().filename().string(), name))
            return it->path();
    return folder / name;
}

std::string binaryGridCheck(const std::string& path)
{
    std::error_code error;
    std::filesystem::path folder(path);
    const std::string name = folder.filename().string();
    const bool adf = name.size() > 4 && sameIgnoringCase(std::string_view(name).substr(name.size() - 4), ".adf");
    if (adf)
        folder = folder.parent_path().empty() ? std::filesystem::path(".") : folder.parent_path();
    else if (!std::filesystem::is_directory(folder, error) ||
             !std::filesystem::exists(coverageFile(folder, "hdr.adf"), error))
        return {};
    static const unsigned char kHeaderMagic[8] = {'G', 'R', 'I', 'D', '1', '.', '2', 0};
    static const unsigned char kTileMagic[6] = {0x00, 0x00, 0x27, 0x0A, 0xFF, 0xFF};
    const struct {
        const char* name;
        const unsigned char* magic;
        std::size_t magicSize;
        std::size_t need;
        const char* says;
    } kFiles[] = {
        {"hdr.adf", kHeaderMagic, 8, 8, "does not begin with GRID1.2 and a zero byte"},
        {"dblbnd.adf", nullptr, 0, 32, "is shorter than its 32 bytes of bounds"},
        {"sta.adf", nullptr, 0, 32, "is shorter than its 32 bytes of statistics"},
        {"w001001.adf", kTileMagic, 6, 8, "does not begin with the grid file signature"},
        {"w001001x.adf", kTileMagic, 6, 8, "does not begin with the grid file signature"},
    };
    for (const auto& k : kFiles) {
        const std::filesystem::path file = coverageFile(folder, k.name);
        std::FILE* stream = std::fopen(file.c_str(), "rb");
        if (stream == nullptr)
            return "an Arc/Info binary grid coverage without a readable " + std::string(k.name);
        unsigned char bytes[32] = {};
        const std::size_t got = std::fread(bytes, 1, k.need, stream);
        std::fclose(stream);
        if (got < k.need || (k.magic != nullptr && std::memcmp(bytes, k.magic, k.magicSize) != 0))
            return "an Arc/Info binary grid coverage whose " + std::string(k.name) + " " + k.says;
    }
    return {};
}

}  // namespace

std::string gridLookAlike(const std::string& path)
{
    const std::string binary = binaryGridCheck(path);
    return binary.empty() ? asciiGridCheck(path) : binary;
}

}  // namespace PixmereTool
