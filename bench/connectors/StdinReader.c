/* The floor for a status-line run: a C program that only reads its standard input to the end. */
#include <unistd.h>

int main(void) {
    char buffer[65536];
    while (read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
    }
    return 0;
}
