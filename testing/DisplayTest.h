#pragma once

// A test on the X server of $DISPLAY: skipped when DISPLAY is not set, failed
// when the server does not answer with XTest. A fixture sets up the rest of
// what it needs in SetUpOnDisplay, which runs only once X is connected.

#include "XServer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

class DisplayTest : public ::testing::Test {
protected:
    void SetUp() final
    {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "no X server: DISPLAY is not set";
        if (auto connected = XServer::Connect())
            X.emplace(std::move(*connected));
        ASSERT_TRUE(X) << "cannot connect to the X server at " << std::getenv("DISPLAY") << " with XTest";
        SetUpOnDisplay();
    }

    virtual void SetUpOnDisplay() { }

    std::optional<XServer> X;
};
