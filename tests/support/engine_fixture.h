// EngineFixture: an initialised engine working in a temporary folder, with files to scan and delivered records.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/engine_worker.h"
#include "engine/norvex.h"
#include "routes/registry.h"
#include "routes/conversion_steps.h"
#include "support/engine_internals.h"
#include "support/temp_folder.h"

namespace norvex {

class EngineFixture : public ::testing::Test {
protected:
    using Bytes = std::vector<uint8_t>;

    // The engine is made as a host makes one, so the exports accept its handle.
    ~EngineFixture() override { Norvex_FreeHandle(handle_); }

    // Initialises with `flag` and the one keyword "secret"; the base folder is the temporary folder.
    void InitEngine(uint32_t flag) {
        ASSERT_TRUE(work_.ok());
        base_ = work_.text();
        ScanConfig config = {};
        config.m_cbSize = sizeof(ScanConfig);
        config.m_pszBaseFolder = base_.c_str();
        config.m_pszTempName = NX("Fixture");
        config.Flag = flag;
        config.m_pContext = this;
        config.m_pfnResult = &EngineFixture::OnResult;
        ASSERT_EQ(engine_.Initialize(&config), 1);
        engine_.SetKeyword(NX("secret"));
        files_ = work_.path() / "files";
        std::filesystem::create_directories(files_);
    }

    // Writes a file below the files folder and returns its path in the engine's form.
    nxstring Write(const std::string& name, const Bytes& bytes) {
        const std::filesystem::path path = files_ / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return TempFolder::Text(path);
    }
    nxstring Write(const std::string& name, const std::string& text) { return Write(name, Bytes(text.begin(), text.end())); }
    nxstring FilesFolder() const { return TempFolder::Text(files_); }
    // The path of `name` below the files folder, with the platform's separators.
    nxstring InFiles(const std::string& name) const { return TempFolder::Text(files_ / name); }

    CThreadContext& context() { return Internals(engine_).single_context(); }

    // What a route's step gets when the driver runs the route for `ext` on the single-file worker,
    // with a scan context of its own over `record`.
    struct RouteRun {
        RouteRun(CNorvex& engine, CThreadContext& context, CFileInfo& record, const nxstring& ext)
            : worker(engine, context),
              scan(engine, record, ScanBudget{}),
              route{RouteFor(ext, RouteStage::kDriver), worker, scan, 0, 0, context.worker_buffer()} {}
        EngineWorker worker;
        ScanContext scan;
        RouteContext route;
    };

    // The output scan of a conversion of a file of `ext`, into record_.
    int RunOutputScan(const nxstring& ext, const nxstring& folder, const nxstring& pattern) {
        RouteRun run(engine_, context(), record_, ext);
        return ScanOutputFiles(run.route, record_, folder, pattern, 0);
    }

    TempFolder work_;
    std::filesystem::path files_;
    nxstring base_;
    NORVEX_HANDLE handle_ = MadeHandle();
    CNorvex& engine_ = *reinterpret_cast<CNorvex*>(handle_);
    CFileInfo record_;
    std::vector<Bytes> delivered_;

private:
    static NORVEX_HANDLE MadeHandle() {
        NORVEX_HANDLE handle = nullptr;
        EXPECT_EQ(Norvex_MakeHandle(&handle), 1);
        return handle;
    }
    static int NORVEX_CALL OnResult(void* context, int, const unsigned char* data, unsigned int length) {
        static_cast<EngineFixture*>(context)->delivered_.emplace_back(data, data + length);
        return 1;
    }
};

}  // namespace norvex
