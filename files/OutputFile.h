// OutputFile: the one way Porvik writes a file. Every byte goes through a writer that says what
// it is (a fixed text of the format, a field value, a line end); whole files are replaced
// atomically, and newsites.htm is only appended to.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "files/CodePage.h"
#include "files/WriteBack.h"

namespace porvik {

/// `name` inside `folder`; an empty folder or "." leaves the name as it is (shorter messages).
std::filesystem::path InFolder(const std::filesystem::path& folder,
                               const std::filesystem::path& name);

/// What IndexValue (or, with `cleaned`, CleanedIndexValue) changes in a value: line breaks made
/// blanks (IndexValue only: CleanText's blanks are the pages' rule too), marker colons escaped.
struct IndexValueChanges {
    bool lineBreaks = false;
    bool markerColons = false;
};
IndexValueChanges IndexChangesOf(std::string_view utf8, bool cleaned);

/// Appends `utf8` as one segment of an address path: every byte but the letters, digits and
/// - . _ ~ percent-encoded (upper-case hex digits).
void AppendUrlSegment(std::string& out, std::string_view utf8);

/// A file being written in Windows-1252 through a buffer.
///
/// Replace: the text goes to a temporary file in the target's folder, and Commit() renames it
/// over the target, so readers see either the previous file whole or the new one whole. A
/// target that already holds exactly the new bytes is left untouched (its inode, its time and
/// its permissions kept), so a copy to a web server sends only what changed: while the text
/// equals the existing file it is only compared with it, chunk by chunk as it leaves the buffer,
/// and the temporary file is made at the first difference, starting with the equal part copied
/// from the existing file. A Private file is always written afresh (its mode and sync).
/// Append: the text is held until Commit(), which appends it to the file (created if missing)
/// in one write; the file is never emptied.
/// Create: as Replace, but Commit() puts the file in place only when no file (or link) of that
/// name exists, in one step (a file made meanwhile by someone else wins); Created() tells.
///
/// Every failure throws PorvikError (Kind::File) naming the target file and giving the system's
/// reason. An OutputFile that is destroyed without Commit() (a failed run) leaves the target as
/// it was and removes its temporary file. Before a Replace starts, the temporary files of the
/// same target that killed runs left are removed (RemoveLeftTempFiles).
class OutputFile {
  public:
    enum class Mode { Replace, Append, Create };
    /// Shared: created with the usual permissions (0666 less the umask). Private (Replace only):
    /// readable and writable by the owner alone (0600) from its creation on, also when it
    /// replaces a file that others could read, and synced to the disk, the file and then its
    /// folder, before Commit() returns (a file holding a secret).
    enum class Access { Shared, Private };

    /// Creates the temporary file (Replace) or opens the target for appending (Append).
    OutputFile(std::filesystem::path target, Mode mode,
               Unmappable unmappable = Unmappable::CharacterReference,
               Access access = Access::Shared);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    /// A fixed text of the format (ASCII), written byte for byte.
    void Literal(std::string_view text);
    /// A field value that goes into HTML unescaped: written as stored, only the code page
    /// applies. Returns how many characters Windows-1252 could not represent.
    std::size_t UnescapedValue(std::string_view utf8);
    /// A field value in a plain text file (email.txt): written as stored, code page only.
    std::size_t PlainValue(std::string_view utf8) { return UnescapedValue(utf8); }
    /// A field value after CleanText: every character below the blank becomes one blank.
    std::size_t CleanedValue(std::string_view utf8);
    /// A field value in a line that must stay one line (a newsites.htm entry): CR and LF
    /// become blanks, nothing else changes.
    std::size_t LineValue(std::string_view utf8);
    /// A field value in an index line: CR and LF become blanks (a listing stays one line), and
    /// a colon after U, D, G or K, or ending the word ENDFILE (any case), becomes "&#58;", so
    /// the value is never read as a section marker or as the end of the index.
    std::size_t IndexValue(std::string_view utf8);
    /// CleanedValue and the marker rule of IndexValue together (Description, Keywords).
    std::size_t CleanedIndexValue(std::string_view utf8);
    /// A field value of a UTF-8 file (the CSV export): its bytes as they are, no code page.
    void Utf8Value(std::string_view utf8) { Literal(utf8); }
    /// The line end of every file: CR LF.
    void CrLf() { Literal("\r\n"); }
    /// A text of a file that is not in the code page (the UTF-8 settings file, a picture), byte
    /// for byte.
    void Verbatim(std::string_view bytes) { Literal(bytes); }

    /// A field value in a UTF-8 HTML or XML file, as text or inside a quoted attribute: & < > "
    /// and ' become references, characters below the blank other than tab, CR and LF become
    /// blanks, and every character outside ASCII becomes "&#N;" (bytes that are no well-formed
    /// UTF-8 count as U+FFFD). The bytes so read the same whatever code page a web server
    /// announces for the file (the shipped ones announce Windows-1252 for every .htm).
    void MarkupValue(std::string_view utf8);
    /// A field value as the inside of a JSON string in a script element: " \ and the control
    /// characters escaped, and < > & and every character outside ASCII written as \u escapes
    /// (a pair of them beyond U+FFFF), so the value can never end the script ("</") or the
    /// string and reads the same in any code page; bytes that are no UTF-8 become U+FFFD.
    void ScriptJsonValue(std::string_view utf8);
    /// A field value as one segment of an address path (a page file's name in a link): every
    /// byte but the letters, digits and - . _ ~ percent-encoded, so the result is plain ASCII.
    void UrlSegmentValue(std::string_view utf8);

    /// Writes what is left and puts the file in place (rename, or the append). Once a write has
    /// failed the file is gone and Commit() fails again; a second Commit() does nothing.
    void Commit();

    const std::filesystem::path& Target() const { return target_; }
    /// True once Commit() found that the target already held exactly these bytes and left it
    /// as it was (Replace only).
    bool Unchanged() const { return unchanged_; }
    /// Mode::Create: whether Commit() put the file in place (false: one was there already).
    bool Created() const { return created_; }

  private:
    enum Rules : unsigned {
        kControlsToBlank = 1,
        kLineBreaksToBlank = 2,
        kDefuseMarkers = 4,
    };
    std::size_t Put(std::string_view utf8, unsigned rules);
    void MaybeFlush();
    void WriteOut();
    bool SameAsExisting(std::string_view bytes);
    void StartTemp();
    void CopyEqualPart();
    [[noreturn]] void Fail(const char* verb, int error, const char* after = "");
    void Discard() noexcept;
    void SyncFolder();

    std::filesystem::path target_;
    std::filesystem::path temp_;  ///< Replace only
    Mode mode_;
    Unmappable unmappable_;
    Access access_;
    int fd_ = -1;         ///< the temporary file (Replace) or the target (Append)
    int existing_ = -1;   ///< Replace: the file being replaced, while the text still equals it
    off_t compared_ = 0;  ///< bytes found equal to the existing file so far
    bool failed_ = false;
    bool committed_ = false;
    bool unchanged_ = false;
    bool created_ = false;
    off_t written_ = 0;  ///< bytes handed to the system so far
    WriteBack writeBack_;
    std::string buffer_;
};

}  // namespace porvik
