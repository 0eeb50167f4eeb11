// Test support: runs one whole dranovexs request in-process and gives the bytes it answered.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "IndexScan.h"
#include "IndexSource.h"
#include "ReferenceSearch.h"
#include "StdCGI_Framework.h"

namespace dranovex::test {

inline const std::string kHeader = "Content-type: text/html\r\n\r\n";

/// The answer of one request.
struct Answer {
    RunOutcome outcome;
    std::string out;
    std::string messages;
};

/// Runs a request with the given variables, body and index (no index file when empty optional).
inline Answer RunCgi(const std::vector<std::pair<std::string, std::string>>& vars,
                     const std::optional<std::string>& index = std::string(),
                     const std::string& body = "", const ScanOptions& options = ScanOptions{}) {
    Environment env;
    for (const auto& [name, value] : vars) env.Set(name, value);
    StringSource input(body);
    StringSink out, messages;
    MemoryIndexSource source(index.value_or(""), index.has_value());
    RunOutcome outcome = RunRequest(env, input, out, messages, source, options);
    return {outcome, out.bytes, messages.bytes};
}

/// The page up to the search's own output, for a site address.
inline std::string PageHead(const std::string& site) {
    return kHeader + "<HTML><HEAD>\r\n<HTML><HEAD><TITLE>DRANOVEX Search Results</TITLE></HEAD>" +
           "<body bgcolor=\"ffffff\"><center><a href=\"" + site +
           "/dranovex/index.htm\"><img border=0 src=\"" + site +
           "/graphics/dranovex.gif\"></a></center><br>";
}

inline const std::string kPageFoot = "</BODY></HTML>";

/// The error page with its header block, for a script name and error text.
inline std::string ErrorPage(const std::string& script, const std::string& errorText,
                             bool withHeader = true) {
    return (withHeader ? kHeader : std::string()) + "<HTML><HEAD>\r\n<TITLE>Error in " + script +
           "</TITLE>\r\n</HEAD><BODY>\r\n<H1>Error in " + script +
           "</H1>\r\nAn internal Visual Basic error has occurred in " + script + ".\r\n<PRE>" +
           errorText +
           "</PRE>\r\n<I>Please</I> note what you were doing when this problem occurred,\r\n"
           "so we can identify and correct it. Write down the Web page you were using,\r\n"
           "any data you may have entered into a form or search box, and\r\n"
           "anything else that may help us duplicate the problem. Then contact the\r\n"
           "administrator of this service: \r\n<A HREF=\"mailto:Quillmere\">\r\n"
           "<ADDRESS>&lt;Quillmere&gt;</ADDRESS>\r\n</A></BODY></HTML>";
}

}  // namespace dranovex::test
