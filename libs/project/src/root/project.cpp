#include "ortle/project/root/project.hpp"

#include "ortle/project/automation/automation.hpp"
#include "ortle/json/record/budget.hpp"

#include <cstdint>
#include <string>

namespace ortle::project {

std::string write_project_json(const Project& project) { return json::write_pretty(project); }

namespace {
// The memory the records of one project.json may take. A million automation points, the most a
// project holds, take some 40 MB of records, and every other record of a real project is a small
// part of that; a list grown by doubling may hold twice its records for a moment, so a refusal
// costs at most some 400 MB. But "{}," in a list of tracks makes a whole track set-up of some 560 bytes out of
// three bytes of text, so without this a settings file within its size cap could ask for tens of
// gigabytes.
constexpr std::uint64_t kProjectRecordBytes = std::uint64_t{128} << 20;

std::string project_records_sentence() {
    return "This project's settings ask for more than 128 MiB of memory, more than Tunvale opens.";
}
}  // namespace

base::Result<Project> read_project_json(std::string_view text) {
    // The points of all lanes together are held to their limit as they are read, and the records
    // to their memory; a file past either is refused with that limit's own sentence, not the
    // reader's position of where it stopped.
    AutomationReadScope points;
    json::ReadBudget records(kProjectRecordBytes);
    base::Result<Project> project = json::read_text<Project>(text);
    if (!project && points.over()) return base::fail(automation_limit_sentence());
    if (!project && records.over()) return base::fail(project_records_sentence());
    return project;
}

}  // namespace ortle::project
