// libFuzzer target over the CSV import: any bytes as the CSV file, imported as a dry run (the
// reader, the mapping, the target's checks) into one database, in each encoding. Every outcome
// is a report or a PorvikError naming the file; an allocation failure, any other exception or
// a sanitizer finding is a fault.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "files/PorvikError.h"
#include "tools/CsvImport.h"

namespace {

void Check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "fuzz check failed: %s\n", what);
        std::abort();
    }
}

class QuietOperator : public porvik::Operator {
  public:
    std::string AskText(const std::string&) override { return {}; }
    void ShowMessage(const std::string&) override {}
    void SetCaption(const std::string&) override {}
    void ReportProgress(std::int64_t, std::int64_t) override {}
};

const std::filesystem::path& Folder() {
    static const std::filesystem::path folder = [] {
        char name[] = "/tmp/porvik-fuzz-csv-XXXXXX";
        Check(::mkdtemp(name) != nullptr, "no temporary folder");
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(Folder(), ec);
        });
        return std::filesystem::path(name);
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::filesystem::path csv = Folder() / "in.csv";
    std::FILE* file = std::fopen(csv.c_str(), "wb");
    Check(file != nullptr, "cannot write the input");
    Check(std::fwrite(data, 1, size, file) == size && std::fclose(file) == 0, "short write");
    porvik::ImportOptions options;
    options.dryRun = true;
    for (const porvik::CsvEncoding encoding :
         {porvik::CsvEncoding::Detect, porvik::CsvEncoding::Windows1252}) {
        QuietOperator op;
        try {
            const porvik::ImportSummary summary =
                porvik::ImportCsv(csv, Folder() / "p.db", options, encoding, op);
            Check(summary.added >= 0 && summary.dryRun, "a dry run that is none");
        } catch (const porvik::PorvikError& e) {
            const std::string text = e.what();
            Check(text.find(csv.string()) != std::string::npos ||
                      text.find((Folder() / "p.db").string()) != std::string::npos,
                  "an error that names neither file");
        }
    }
    return 0;
}
