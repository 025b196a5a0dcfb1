#pragma once

// A family's lookups by name, checked against a scan. Each scenario is a list of creations,
// deletions and renames through the family's exports; a plain list mirrors them, and after
// every step each creation must have taken the lowest free id, and every name in three
// spellings must be found where a scan of the list finds it: the lowest id in use (or of every
// record, where free records keep their names), compared with or without case as the family
// compares.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <strings.h>
#include <vector>

namespace lookups {

struct Family {
    const char* Name;
    bool IgnoresCase = true;
    bool FreeRecordsMatch = false;
    int32_t FirstId = 0; // the id of the first creation in an empty family
    std::function<int32_t(const std::string&)> Create;
    std::function<void(int32_t)> Destroy;                    // empty: the family has none
    std::function<bool(int32_t, const std::string&)> Rename; // empty: the family has none
    std::function<int32_t(const std::string&)> Find;         // -1 when none is found
};

// Records are named by the order of their creation (0 the first created), whatever ids they got.
struct Step {
    enum Kind { Create, Destroy, Rename } What;
    int Record;
    const char* Text = "";
};

struct Scenario {
    const char* Name;
    std::vector<Step> Steps;
};

inline Step create(const char* name) {
    return {Step::Create, 0, name};
}
inline Step destroy(int record) {
    return {Step::Destroy, record};
}
inline Step rename(int record, const char* name) {
    return {Step::Rename, record, name};
}

inline const std::vector<Scenario>& Scenarios() {
    static const std::vector<Scenario> scenarios = {
        {"the lowest id wins among names in other case",
         {create("Tree"), create("rock"), create("tree"), create("TREE")}},
        {"a freed record is passed over for the next of its name",
         {create("tree"), create("Tree"), create("tree"), destroy(0)}},
        {"a freed record reused under another name",
         {create("tree"), create("rock"), destroy(0), create("bush")}},
        {"a freed record reused under its name in other case",
         {create("tree"), create("tree"), destroy(0), create("TREE")}},
        {"renamed away and back",
         {create("tree"), create("tree"), rename(0, "rock"), rename(0, "Tree")}},
        {"renamed to the name of a lower record",
         {create("rock"), create("tree"), rename(1, "ROCK"), destroy(0)}},
        {"many of one name freed out of order, then one more",
         {create("tree"), create("tree"), create("tree"), create("tree"), create("tree"),
          destroy(3), destroy(0), destroy(1), create("tree"), create("rock")}},
    };
    return scenarios;
}

// Runs one scenario on a family that starts empty.
inline void Run(const Family& family, const Scenario& scenario) {
    struct Record {
        int32_t Id;
        bool Used;
        std::string Name;
    };
    std::vector<Record> records;  // in id order
    std::vector<int32_t> created; // ids by order of creation
    auto same = [&](const std::string& a, const std::string& b) {
        return (family.IgnoresCase ? strcasecmp(a.c_str(), b.c_str()) : a.compare(b)) == 0;
    };
    auto scan = [&](const std::string& name) {
        for (const Record& r : records)
            if ((r.Used || family.FreeRecordsMatch) && same(r.Name, name))
                return r.Id;
        return -1;
    };
    std::vector<std::string> names = {"absent"};
    for (const Step& step : scenario.Steps)
        if (*step.Text)
            names.push_back(step.Text);

    for (size_t s = 0; s < scenario.Steps.size(); ++s) {
        const Step& step = scenario.Steps[s];
        const std::string where =
            std::string(family.Name) + ", " + scenario.Name + ", step " + std::to_string(s + 1);
        if ((step.What == Step::Destroy && !family.Destroy) ||
            (step.What == Step::Rename && !family.Rename))
            return; // the family cannot go this way
        if (step.What == Step::Create) {
            const auto free = std::find_if(records.begin(), records.end(),
                                           [](const Record& r) { return !r.Used; });
            const int32_t expected = free != records.end() ? free->Id
                                     : records.empty()     ? family.FirstId
                                                           : records.back().Id + 1;
            const int32_t id = family.Create(step.Text);
            ASSERT_EQ(id, expected) << where << ": the lowest free id";
            if (free != records.end())
                *free = {id, true, step.Text};
            else
                records.push_back({id, true, step.Text});
            created.push_back(id);
        } else {
            const int32_t id = created.at(size_t(step.Record));
            Record& record = *std::find_if(records.begin(), records.end(),
                                           [id](const Record& r) { return r.Id == id; });
            if (step.What == Step::Destroy) {
                family.Destroy(id);
                record.Used = false;
            } else {
                ASSERT_TRUE(family.Rename(id, step.Text)) << where;
                record.Name = step.Text;
            }
        }
        for (std::string name : names)
            for (int spelling = 0; spelling < 3; ++spelling) {
                std::transform(name.begin(), name.end(), name.begin(), [spelling](char c) {
                    return char(spelling == 1 ? std::toupper(c) : std::tolower(c));
                });
                if (spelling == 2)
                    name[0] = char(std::toupper(name[0]));
                EXPECT_EQ(family.Find(name), scan(name)) << where << ": " << name;
            }
    }
}

} // namespace lookups
