// Shared helpers for the tests live in headers; this file keeps the
// support library non-empty.
namespace corvello_test_support {
int anchor = 0;
}
