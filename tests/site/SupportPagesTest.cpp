// Tests of the support files: each written when missing, none ever replacing what is there (a
// file, a folder or a link of that name), the logo a well-formed GIF, and the create-only write
// losing to a file made meanwhile.
#include <gtest/gtest.h>

#include "files/PorvikError.h"
#include "site/LogoPicture.h"
#include "site/SupportPages.h"
#include "tests/support/TempFolder.h"

namespace porvik::test {
namespace {

namespace fs = std::filesystem;

TEST(SupportFilesTest, AllAreWrittenIntoAnEmptyFolderAndLinkWithinTheSite) {
    TempFolder site;
    EXPECT_EQ(WriteSupportFiles(site.path()),
              (std::vector<std::string>{"nosite.htm", "vmain/nosite.htm", "dranovex/index.htm",
                                        "graphics/dranovex.gif"}));
    const std::string search = ReadBytes(site / "dranovex/index.htm");
    EXPECT_NE(search.find("<form role=\"search\" action=\"/cgi-bin/dranovexs/words\" "
                          "method=\"get\" accept-charset=\"UTF-8\"><input type=\"search\" "
                          "name=\"q\""),
              std::string::npos)
        << search;
    // Each page leads back to the list and the search from where it lies.
    const struct {
        const char* page;
        const char* list;
        const char* logo;
    } pages[] = {
        {"nosite.htm", "href=\"sites/newsites.htm\"", "src=\"graphics/dranovex.gif\""},
        {"vmain/nosite.htm", "href=\"../sites/newsites.htm\"", "src=\"../graphics/dranovex.gif\""},
        {"dranovex/index.htm", "href=\"../sites/newsites.htm\"",
         "src=\"../graphics/dranovex.gif\""}};
    for (const auto& p : pages) {
        const std::string text = ReadBytes(site / p.page);
        EXPECT_NE(text.find(p.list), std::string::npos) << p.page;
        EXPECT_NE(text.find(p.logo), std::string::npos) << p.page;
        EXPECT_NE(text.find("name=\"viewport\""), std::string::npos) << p.page;
        for (const char c : text) ASSERT_LT(static_cast<unsigned char>(c), 0x80) << p.page;
    }
    EXPECT_EQ(ReadBytes(site / "graphics/dranovex.gif"), DranovexLogoGif());
    EXPECT_TRUE(WriteSupportFiles(site.path()).empty());  // a second publish writes none
}

TEST(SupportFilesTest, WhatIsThereIsNeverReplaced) {
    TempFolder site;
    fs::create_directories(site / "vmain");
    WriteBytes(site / "vmain/nosite.htm", "the operator's own");
    fs::create_directories(site / "dranovex/index.htm");  // a folder of that name
    fs::create_directories(site / "graphics");
    fs::create_symlink("elsewhere.gif", site / "graphics/dranovex.gif");  // dangling
    EXPECT_EQ(WriteSupportFiles(site.path()), std::vector<std::string>{"nosite.htm"});
    EXPECT_EQ(ReadBytes(site / "vmain/nosite.htm"), "the operator's own");
    EXPECT_TRUE(fs::is_directory(site / "dranovex/index.htm"));
    EXPECT_TRUE(fs::is_symlink(site / "graphics/dranovex.gif"));
    EXPECT_FALSE(fs::exists(site / "graphics/elsewhere.gif"));
}

TEST(SupportFilesTest, AFolderThatCannotBeMadeIsAnErrorNamingIt) {
    TempFolder site;
    WriteBytes(site / "vmain", "a file where the folder goes");
    try {
        WriteSupportFiles(site.path());
        ADD_FAILURE() << "no error";
    } catch (const PorvikError& e) {
        EXPECT_NE(std::string(e.what()).find("vmain"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(fs::exists(site / "nosite.htm"));  // the one before it is written
}

TEST(CreateOnlyFileTest, AFileMadeMeanwhileWinsAndNoTemporaryFileStays) {
    TempFolder site;
    OutputFile late(site / "robots.txt", OutputFile::Mode::Create);
    late.Literal("ours");
    WriteBytes(site / "robots.txt", "theirs");  // made after the writer started
    late.Commit();
    EXPECT_FALSE(late.Created());
    EXPECT_EQ(ReadBytes(site / "robots.txt"), "theirs");
    OutputFile fresh(site / "new.txt", OutputFile::Mode::Create);
    fresh.Literal("ours");
    fresh.Commit();
    EXPECT_TRUE(fresh.Created());
    EXPECT_EQ(ReadBytes(site / "new.txt"), "ours");
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(site.path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"new.txt", "robots.txt"}));
}

TEST(LogoTest, IsOneGifImageOfItsSizeInFourColours) {
    const std::string& gif = DranovexLogoGif();
    const auto word = [&gif](std::size_t at) {
        return static_cast<unsigned char>(gif[at]) | static_cast<unsigned char>(gif[at + 1]) << 8;
    };
    ASSERT_GT(gif.size(), 40u);
    EXPECT_EQ(gif.substr(0, 6), "GIF89a");
    EXPECT_EQ(word(6), kLogoWidth);
    EXPECT_EQ(word(8), kLogoHeight);
    EXPECT_EQ(static_cast<unsigned char>(gif[10]), 0x91);  // a palette of 4 colours
    EXPECT_EQ(gif[25], ',');                               // the image right after it
    EXPECT_EQ(word(30), kLogoWidth);
    EXPECT_EQ(word(32), kLogoHeight);
    // The data sub-blocks end at the terminator, then the trailer ends the file.
    EXPECT_EQ(gif[35], 2);  // the codes start at 3 bits
    std::size_t at = 36;
    while (at < gif.size() && gif[at] != '\0') at += 1 + static_cast<unsigned char>(gif[at]);
    EXPECT_EQ(at, gif.size() - 2);
    EXPECT_EQ(gif.back(), ';');
}

}  // namespace
}  // namespace porvik::test
