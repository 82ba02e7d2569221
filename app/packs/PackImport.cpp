#include "PackImport.h"

#include <algorithm>
#include <atomic>
#include <future>
#include <map>
#include <set>
#include <system_error>
#include <thread>

namespace packs {

namespace {

using records::PackTest;
using records::Result;

// Each file's test, in the files' order: the files read and hashed on worker threads, as
// reading and hashing them one after the other was most of an import's time (measured).
// Meanwhile this thread makes the starts: made by the workers, the local times held them up
// on the C library's time-zone lock for as long as the reading took (measured).
std::vector<Result<PackTest>> measureFiles(const QStringList& paths)
{
    const auto count = static_cast<std::size_t>(paths.size());
    std::vector<std::optional<Result<PackTest>>> measured(count);
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t i; (i = next++) < count;)
            measured[i].emplace(measureFileContent(paths[static_cast<qsizetype>(i)]));
    };
    const std::size_t threads =
        std::min<std::size_t>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u), count);
    std::vector<std::future<void>> workers;
    for (std::size_t t = 1; t < threads; ++t) {
        try {
            workers.push_back(std::async(std::launch::async, work));
        } catch (const std::system_error&) {
            break; // fewer threads, or this one alone
        }
    }
    std::vector<std::optional<QDateTime>> starts;
    starts.reserve(count);
    for (const QString& path : paths)
        starts.push_back(startOfFile(path));
    work();
    for (auto& w : workers)
        w.get();
    std::vector<Result<PackTest>> tests;
    tests.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        Result<PackTest>& t = *measured[i];
        if (t)
            setTimes(t.value(), *starts[i]); // the name was a capture's, or the test failed
        tests.push_back(std::move(t));
    }
    return tests;
}

} // namespace

int Imported::added() const
{
    return static_cast<int>(
        std::count_if(files.begin(), files.end(), [](const ImportedFile& f) { return f.added; }));
}

Result<Imported> importFiles(records::PackStore& store, const QStringList& paths,
                             const ImportRequest& request)
{
    std::vector<PackTest> tests;
    for (auto& test : measureFiles(paths)) {
        if (!test)
            return Result<Imported>::failure(test.error());
        tests.push_back(std::move(test.value()));
    }
    const auto pack = store.findOrRegisterPack(request.pack);
    if (!pack)
        return Result<Imported>::failure(pack.error());
    for (PackTest& t : tests)
        judge(t, *pack, request.ratedMah.value_or(pack->ratedMah), request.passMarkPercent);
    const auto before = store.testsOf(pack->id);
    if (!before)
        return Result<Imported>::failure(before.error());
    std::set<long long> known;
    for (const PackTest& t : *before)
        known.insert(t.id);
    const auto stored = store.addTests(tests);
    if (!stored)
        return Result<Imported>::failure(stored.error());

    Imported imported{*pack, {}};
    bool elsewhere = false;
    for (std::size_t i = 0; i < tests.size(); ++i) {
        const PackTest& s = (*stored)[i];
        const bool added = s.packId == pack->id && known.insert(s.id).second;
        elsewhere = elsewhere || s.packId != pack->id;
        imported.files.push_back({paths[static_cast<qsizetype>(i)], s, added, pack->serial});
    }
    // Only then the other packs' serials: listing every pack of a shop's store costs time.
    if (elsewhere) {
        std::map<long long, QString> serials;
        if (const auto all = store.packs())
            for (const records::Pack& p : *all)
                serials[p.id] = p.serial;
        for (ImportedFile& f : imported.files)
            if (f.test.packId != pack->id)
                f.packSerial = serials[f.test.packId];
    }
    return imported;
}

} // namespace packs
