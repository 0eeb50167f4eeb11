// Benchmark anchor CGI: writes only the header block, or (FIXED_PAGE) a fixed result page.
#include <unistd.h>

/// The whole answer, written in one call: the cheapest a CGI answer can be.
static const char kAnswer[] =
    "Content-type: text/html\r\n\r\n"
#ifdef FIXED_PAGE
    "<HTML><HEAD>\r\n<HTML><HEAD><TITLE>DRANOVEX Search Results</TITLE></HEAD>"
    "<body bgcolor=\"ffffff\"><center><a href=\"http://127.0.0.1/dranovex/index.htm\">"
    "<img border=0 src=\"http://127.0.0.1/graphics/dranovex.gif\"></a></center><br>"
    "Search Completed.<br>Searched  10000 records. Found  0 matches.<br></BODY></HTML>"
#endif
    ;

int main(void) {
    const ssize_t size = (ssize_t)(sizeof kAnswer - 1);
    return write(1, kAnswer, (size_t)size) == size ? 0 : 1;
}
