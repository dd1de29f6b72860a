#pragma once

#include "RenderToolRun.h"

#include <gtest/gtest.h>

#include <filesystem>

/** A fresh folder per test, removed afterwards, and velor-render run in it. */
struct RenderToolFixture : testing::Test
{
    RenderToolFixture()
    {
        auto pattern = (std::filesystem::temp_directory_path() / "velor-render-test-XXXXXX").string();
        if (::mkdtemp (pattern.data()) != nullptr)
            dir = pattern;
    }

    ~RenderToolFixture() override
    {
        std::error_code ignored;
        std::filesystem::remove_all (dir, ignored);
    }

    std::string path (const std::string& name) const { return dir + "/" + name; }

    /** Runs velor-render in the test's folder (unless the options name another). */
    RenderToolRun::Result render (std::vector<std::string> arguments, RenderToolRun::Options options = {}) const
    {
        options.arguments = std::move (arguments);
        if (options.folder.empty() && options.folderFd < 0)
            options.folder = dir;
        return RenderToolRun::run (VELOR_RENDER_PATH, options);
    }

    std::string dir;
};
