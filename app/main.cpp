// porvik: the city directory desktop program.
#include "app/Module1.h"

int main(int argc, char** argv) {
    return porvik::Module1Main(argc, argv);
}
