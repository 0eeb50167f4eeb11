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
#include "tests/support/FuzzFiles.h"
#include "tools/CsvImport.h"

namespace {

using porvik::test::FuzzCheck;
using porvik::test::FuzzFolder;

class QuietOperator : public porvik::Operator {
  public:
    std::string AskText(const std::string&) override { return {}; }
    void ShowMessage(const std::string&) override {}
    void SetCaption(const std::string&) override {}
    void ReportProgress(std::int64_t, std::int64_t) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::filesystem::path csv = porvik::test::WriteFuzzInput("in.csv", data, size);
    porvik::ImportOptions options;
    options.dryRun = true;
    for (const porvik::CsvEncoding encoding :
         {porvik::CsvEncoding::Detect, porvik::CsvEncoding::Windows1252}) {
        QuietOperator op;
        try {
            const porvik::ImportSummary summary =
                porvik::ImportCsv(csv, FuzzFolder() / "p.db", options, encoding, op);
            FuzzCheck(summary.added >= 0 && summary.dryRun, "a dry run that is none");
        } catch (const porvik::PorvikError& e) {
            const std::string text = e.what();
            FuzzCheck(text.find(csv.string()) != std::string::npos ||
                          text.find((FuzzFolder() / "p.db").string()) != std::string::npos,
                      "an error that names neither file");
        }
    }
    return 0;
}
