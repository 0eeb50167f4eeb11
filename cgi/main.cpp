// The entry of dranovexs, the CGI search program.
#include "StdCGI_Framework.h"

int main() {
    dranovex::CgiMain();
}
