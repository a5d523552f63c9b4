#pragma once

#include <string>
#include <vector>

namespace nimbrel::service {

// One document of each kind, as the service answers a given address at a given moment;
// kept in tests/fixtures/service/ for the readers' tests and regenerated with --write-samples.
struct SampleDocument
{
    std::string fileName;
    std::string target;
    std::string moment; // "YYYY-MM-DD hh:mm"
};

std::vector<SampleDocument> sampleDocuments();

} // namespace nimbrel::service
