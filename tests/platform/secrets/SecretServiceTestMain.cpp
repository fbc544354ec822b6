// The main of the test programs that talk to a Secret Service. They write into whatever keyring the
// session bus offers, so they refuse to start outside the throwaway one of with-secret-service.sh.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (!std::getenv("BRIMLOW_TEST_SECRET_SERVICE")) {
        std::fprintf(stderr, "Run through with-secret-service.sh, never against a real keyring.\n");
        return 1;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
