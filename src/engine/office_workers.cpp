// The lifetime of a scanning thread's Office automation parsers.
#include "engine/office_workers.h"

#include "engine/norvex.h"

namespace norvex {

namespace {

// The parser must not be null. The slot is cleared before the object is destroyed, so the context
// never holds a dangling pointer.
template <class Parser>
void End(std::unique_ptr<Parser>& parser, Parser*& slot) {
    parser->Quit();
    parser->Release();
    slot = nullptr;
    parser.reset();
}

}  // namespace

WorkerOfficeParsers::WorkerOfficeParsers(CThreadContext& context, const EngineSettings& settings)
    : context_(context) {
    const OfficeOptions options{settings.word_dummy_password, settings.excel_dummy_password,
                                settings.automation_call_limit_ms, &context.engine->office_servers()};
    word_ = std::make_unique<CParseDOC>(options);
    word_->Init();
    context_.word = word_.get();
    excel_ = std::make_unique<CParseXLS>(options);
    excel_->Init();
    context_.excel = excel_.get();
    powerpoint_ = std::make_unique<CParsePPT>(options);
    powerpoint_->Init();
    context_.powerpoint = powerpoint_.get();
}

// The body runs before any member is destroyed, so the parsers quit while apartment_ still exists.
WorkerOfficeParsers::~WorkerOfficeParsers() {
    End(word_, context_.word);
    End(excel_, context_.excel);
    End(powerpoint_, context_.powerpoint);
}

}  // namespace norvex
