#include "ortle/project/root/project.hpp"

#include "ortle/project/automation/automation.hpp"

namespace ortle::project {

std::string write_project_json(const Project& project) { return json::write_pretty(project); }

base::Result<Project> read_project_json(std::string_view text) {
    // The points of all lanes together are held to their limit as they are read; a file past it
    // is refused with the limit's own sentence, not the reader's position of where it stopped.
    AutomationReadScope points;
    base::Result<Project> project = json::read_text<Project>(text);
    if (!project && points.over()) return base::fail(automation_limit_sentence());
    return project;
}

}  // namespace ortle::project
