// The graph as `murmelix mic` reads it from pw-dump, whose output is a list of objects
// followed, when objects came or went while it wrote, by further lists.
#include "host/mic/pipewire_graph.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/shared/host_error.h"

namespace {

using host::mic::Graph;
using host::mic::parseGraph;

std::string node(int id, const std::string& name) {
    return "{ \"id\": " + std::to_string(id) +
           ", \"type\": \"PipeWire:Interface:Node\", \"info\": { \"props\": { \"node.name\": \"" +
           name + "\", \"media.class\": \"Audio/Source\" } } }";
}

std::string link(int id, int from, int to) {
    return "{ \"id\": " + std::to_string(id) +
           ", \"type\": \"PipeWire:Interface:Link\", \"info\": { \"output-node-id\": " +
           std::to_string(from) + ", \"input-node-id\": " + std::to_string(to) + " } }";
}

std::string gone(int id) { return "{ \"id\": " + std::to_string(id) + ", \"info\": null }"; }

std::vector<std::string> namesOf(const Graph& graph) {
    std::vector<std::string> names;
    for (const auto& each : graph.nodes) names.push_back(each.name);
    return names;
}

struct DumpCase {
    const char* what;
    std::string dump;
    std::vector<std::string> names;
    size_t links;
};

TEST(PipeWireGraph, ReadsEveryListPwDumpWrites) {
    const std::vector<DumpCase> cases = {
        {"one list",
         "[\n" + node(30, "mic") + ",\n" + node(31, "rec") + ",\n" + link(40, 30, 31) + "\n]\n",
         {"mic", "rec"},
         1},
        // As pw-dump wrote it while a recording ended: what went comes first, in lists of its
        // own, and the list of everything after them.
        {"removals before the list",
         "[\n" + gone(45) + "\n]\n[\n" + gone(46) + "\n]\n[\n" + node(30, "mic") + "\n]\n",
         {"mic"},
         0},
        {"an object that went after it was listed",
         "[\n" + node(30, "mic") + ",\n" + node(31, "rec") + ",\n" + link(40, 30, 31) + "\n]\n[\n" +
             gone(31) + ",\n" + gone(40) + "\n]\n",
         {"mic"},
         0},
        {"an object that changed and one that came",
         "[\n" + node(30, "mic") + "\n]\n[\n" + node(30, "mic2") + ",\n" + node(32, "new") +
             "\n]\n",
         {"mic2", "new"},
         0},
        {"nothing but an empty list", "[]", {}, 0},
    };
    for (const DumpCase& each : cases) {
        SCOPED_TRACE(each.what);
        const Graph graph = parseGraph(each.dump);
        EXPECT_EQ(namesOf(graph), each.names);
        EXPECT_EQ(graph.links.size(), each.links);
    }
}

TEST(PipeWireGraph, RefusesWhatIsNotLists) {
    for (const std::string text :
         {"", "{}", "[ { \"id\": 1 } ] {", "[ { \"id\": 1 ", "Error: connection refused"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(parseGraph(text), host::HostError);
    }
}

}  // namespace
