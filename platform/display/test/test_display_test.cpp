#include <gtest/gtest.h>
TEST(TestDisplay, Placeholder) {}
