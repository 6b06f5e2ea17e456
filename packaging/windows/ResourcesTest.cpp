// quillow.exe's resources as Windows reads them: the strings of its version
// information, which the Explorer shows under the file's properties and the
// installer of a package may show, and the icon image the Explorer picks for
// each size of its views. The executable is opened from the working folder,
// beside which the build puts it.

#include <windows.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

std::wstring ExecutablePath()
{
    wchar_t path[MAX_PATH] {};
    const DWORD length = GetFullPathNameW(L"quillow.exe", MAX_PATH, path, nullptr);
    return std::wstring(path, length);
}

std::string Utf8(const wchar_t* text, std::size_t length)
{
    std::string result(length * 4, '\0');
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, int(length), result.data(), int(result.size()), nullptr, nullptr);
    result.resize(std::size_t(std::max(size, 0)));
    return result;
}

struct VersionString {
    const char* Name;
    const wchar_t* Key;
    std::string Value;
};

void PrintTo(const VersionString& entry, std::ostream* out) { *out << entry.Name; }

class VersionInformation : public ::testing::TestWithParam<VersionString> { };

// The strings of US English in Unicode, the one block quillow.rc holds.
TEST_P(VersionInformation, NamesIt)
{
    const std::wstring path = ExecutablePath();
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    ASSERT_GT(size, 0u) << "quillow.exe has no version information";
    std::vector<unsigned char> block(size);
    ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, block.data()));
    const std::wstring query = std::wstring(L"\\StringFileInfo\\040904B0\\") + GetParam().Key;
    void* value = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), query.c_str(), &value, &length) && length > 0)
        << "no " << GetParam().Name;
    const auto* text = static_cast<const wchar_t*>(value);
    // The length counts the terminating zero.
    EXPECT_EQ(Utf8(text, wcsnlen(text, length)), GetParam().Value);
}

INSTANTIATE_TEST_SUITE_P(Strings, VersionInformation,
    ::testing::Values(VersionString { "CompanyName", L"CompanyName", "The Quillow developers" },
        VersionString { "LegalCopyright", L"LegalCopyright", "Copyright (c) 2026 The Quillow developers" },
        VersionString { "ProductName", L"ProductName", "Quillow" },
        VersionString { "FileDescription", L"FileDescription", "Quillow" },
        VersionString { "ProductVersion", L"ProductVersion", QUILLOW_VERSION },
        VersionString { "FileVersion", L"FileVersion", QUILLOW_VERSION },
        VersionString { "OriginalFilename", L"OriginalFilename", "quillow.exe" }),
    [](const auto& testCase) { return std::string(testCase.param.Name); });

struct IconSize {
    const char* Name;
    int Side;
};

void PrintTo(const IconSize& size, std::ostream* out) { *out << size.Name; }

class Icon : public ::testing::TestWithParam<IconSize> { };

// The image Windows picks from the icon's group for a view of the size, as
// the Explorer does, must be drawn at that size: one shrunk or enlarged from
// another would come out blurred.
TEST_P(Icon, HasAnImageDrawnForTheView)
{
    const int side = GetParam().Side;
    HMODULE executable
        = LoadLibraryExW(ExecutablePath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(executable, nullptr) << "quillow.exe cannot be opened";
    HRSRC group = FindResourceW(executable, MAKEINTRESOURCEW(1), RT_GROUP_ICON);
    ASSERT_NE(group, nullptr) << "quillow.exe has no icon 1";
    auto* directory = static_cast<BYTE*>(LockResource(LoadResource(executable, group)));
    const int id = LookupIconIdFromDirectoryEx(directory, TRUE, side, side, LR_DEFAULTCOLOR);
    ASSERT_NE(id, 0);
    HRSRC image = FindResourceW(executable, MAKEINTRESOURCEW(id), RT_ICON);
    ASSERT_NE(image, nullptr);
    auto* bits = static_cast<BYTE*>(LockResource(LoadResource(executable, image)));
    const DWORD size = SizeofResource(executable, image);
    HICON icon = CreateIconFromResourceEx(bits, size, TRUE, 0x00030000, 0, 0, LR_DEFAULTCOLOR);
    ASSERT_NE(icon, nullptr) << "Windows cannot read the image it picked";
    ICONINFO info {};
    ASSERT_TRUE(GetIconInfo(icon, &info));
    BITMAP bitmap {};
    GetObjectW(info.hbmColor, sizeof bitmap, &bitmap);
    EXPECT_EQ(bitmap.bmWidth, side);
    EXPECT_EQ(bitmap.bmHeight, side);
    EXPECT_EQ(bitmap.bmBitsPixel, 32) << "the image has no alpha";
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    DestroyIcon(icon);
    FreeLibrary(executable);
}

// The title bar's and the taskbar's, then the Explorer's medium and large
// views (and its extra large one, which shrinks the 256 px image).
INSTANTIATE_TEST_SUITE_P(Views, Icon,
    ::testing::Values(IconSize { "SmallIcons16", 16 }, IconSize { "Taskbar32", 32 }, IconSize { "MediumIcons48", 48 },
        IconSize { "LargeIcons256", 256 }),
    [](const auto& testCase) { return std::string(testCase.param.Name); });

} // namespace
