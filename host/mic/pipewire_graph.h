// PipeWire's graph as pw-dump reports it: nodes, the links between them and the programs
// (clients) that made them.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace host::mic {

struct GraphNode {
    int id = -1;
    int clientId = -1;
    std::string name;         // node.name
    std::string description;  // node.description, else node.nick, else the name
    std::string mediaClass;   // "Audio/Source", "Stream/Input/Audio", ...
    std::map<std::string, std::string> properties;  // every property, as text

    // The property's text, or "" where the node has none.
    std::string property(const std::string& key) const;
};

struct GraphLink {
    int outputNode = -1;
    int inputNode = -1;
};

struct Graph {
    std::vector<GraphNode> nodes;
    std::vector<GraphLink> links;
    std::map<int, pid_t> clientProcesses;  // client id -> its process, as the server saw it

    const GraphNode* nodeNamed(const std::string& name) const;
    const GraphNode* nodeWithId(int id) const;
    // The nodes whose output is linked into `node`'s input, each once.
    std::vector<const GraphNode*> feeding(const GraphNode& node) const;
    // The nodes whose input is linked from `node`'s output, each once.
    std::vector<const GraphNode*> fedBy(const GraphNode& node) const;
    // Nodes a program can record from: Audio/Source and Audio/Source/Virtual.
    std::vector<const GraphNode*> sources() const;
    pid_t processOf(const GraphNode& node) const;
};

// The graph now, read with pw-dump. A failure saying what to install when pw-dump is missing,
// and that PipeWire does not answer when it cannot connect.
Graph readGraph();

// The same from pw-dump's JSON; a failure for text that is not.
Graph parseGraph(const std::string& json);

}  // namespace host::mic
