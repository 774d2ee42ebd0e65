#include <cstdio>

int main() {
    std::fputs("usage: quorvel-cut [--rect L,T,R,B] [--quality N] [--level N] INPUT OUTPUT\n", stderr);
    return 2;
}
