/*
 * Checks only that these headers compile together; the empty test body asserts nothing.
 */
#include <Application.h>
#include <BackendHeadless.h>
#include <Unit1.h>
#include <gtest/gtest.h>
TEST(Form1, Placeholder) {}
