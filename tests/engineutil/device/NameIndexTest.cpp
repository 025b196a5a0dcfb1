// The index that finds a table's records by a text: every answer is the one a scan from id 0
// gives, whatever was created, freed, renamed or reused, and when memory runs out.
#include "device/NameIndex.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <random>
#include <string>
#include <strings.h>

namespace {

struct Named {
    int32_t Used;
    char Name[16];
};

qx::Table<Named> table;

const char* nameInUse(int32_t id) {
    const Named* record = table.InUse(id);
    return record ? record->Name : nullptr;
}

// The scan the index stands in for.
int32_t scan(const char* name, bool ignoreCase) {
    for (int32_t id = 0; id < table.Count; ++id)
        if (const char* held = nameInUse(id);
            held && (ignoreCase ? strcasecmp(held, name) : std::strcmp(held, name)) == 0)
            return id;
    return -1;
}

// The steps a family takes on its table and its index; the cases below are lists of them.
class NameIndexLookups : public ::testing::TestWithParam<qx::NameIndex::Case> {
public:
    void TearDown() override {
        qx::InjectAllocationFailure(0);
        table.Free();
    }
    bool ignoresCase() const { return GetParam() == qx::NameIndex::Case::Ignored; }

    // A creation as the families make one: the record is taken and told of, then filled.
    int32_t create(const char* name) {
        const int32_t id = table.Take();
        if (id < 0 || !index.Touch(id))
            return -1;
        std::snprintf(table.Records[id].Name, sizeof Named::Name, "%s", name);
        table.Records[id].Used = 1;
        return id;
    }
    bool rename(int32_t id, const char* name) {
        if (!index.Touch(id))
            return false;
        std::snprintf(table.Records[id].Name, sizeof Named::Name, "%s", name);
        return true;
    }
    void destroy(int32_t id) {
        table.Records[id] = Named{};
        table.Freed(id);
        index.Drop(id);
    }
    // Every name of the scenario in three spellings, and one nobody holds.
    void expectScanAnswers(const std::vector<std::string>& names, const std::string& when) {
        for (std::string name : names)
            for (int spelling = 0; spelling < 3; ++spelling) {
                for (char& c : name)
                    c = char(spelling == 1 ? std::toupper(c) : std::tolower(c));
                if (spelling == 2 && !name.empty())
                    name[0] = char(std::toupper(name[0]));
                EXPECT_EQ(index.Lowest(name.c_str()), scan(name.c_str(), ignoresCase()))
                    << when << ": " << name;
            }
        EXPECT_EQ(index.Lowest("nobody"), -1) << when;
    }

    qx::NameIndex index{GetParam(), nameInUse};
};

TEST_P(NameIndexLookups, AnswersAsTheScan) {
    const std::vector<std::string> names = {"tree", "Tree", "rock", "TREE", "x"};
    const struct {
        const char* what;
        void (*steps)(NameIndexLookups&);
    } cases[] = {
        {"the lowest of names in other case",
         [](NameIndexLookups& t) {
             for (const char* name : {"Tree", "rock", "tree", "TREE"})
                 t.create(name);
         }},
        {"a freed record; the next of its name",
         [](NameIndexLookups& t) {
             t.create("tree");
             t.create("Tree");
             t.create("tree");
             t.destroy(0);
         }},
        {"freed and reused under another name",
         [](NameIndexLookups& t) {
             t.create("tree");
             t.create("rock");
             t.destroy(0);
             t.create("x");
         }},
        {"freed and reused under its own name in other case",
         [](NameIndexLookups& t) {
             t.create("tree");
             t.create("tree");
             t.destroy(0);
             t.create("TREE");
         }},
        {"renamed away, and back",
         [](NameIndexLookups& t) {
             t.create("tree");
             t.create("tree");
             t.rename(0, "rock");
             t.expectScanAnswers({"tree", "rock"}, "renamed away");
             t.rename(0, "Tree");
         }},
        {"renamed to a name a lower record holds",
         [](NameIndexLookups& t) {
             t.create("rock");
             t.create("tree");
             t.rename(1, "ROCK");
             t.expectScanAnswers({"rock"}, "both rock");
             t.destroy(0);
         }},
        {"many of one name, freed from the lowest",
         [](NameIndexLookups& t) {
             for (int i = 0; i < 6; ++i)
                 t.create("tree");
             t.destroy(0);
             t.destroy(1);
             t.destroy(3);
             t.expectScanAnswers({"tree"}, "three freed");
             t.create("tree");
         }},
    };
    for (const auto& c : cases) {
        c.steps(*this);
        expectScanAnswers(names, c.what);
        table.Free();
        index.Clear();
    }
}

// A record the index was told of before its creator filled it is found once filled.
TEST_P(NameIndexLookups, ARecordFilledAfterItWasTouchedIsFound) {
    const int32_t id = table.Take();
    ASSERT_TRUE(index.Touch(id));
    EXPECT_EQ(index.Lowest("late"), -1);
    std::snprintf(table.Records[id].Name, sizeof Named::Name, "late");
    table.Records[id].Used = 1;
    EXPECT_EQ(index.Lowest("late"), id);
    create("other"); // files the first
    EXPECT_EQ(index.Lowest("late"), id);
}

// Creations, renames, frees and reuses in a random order, with names that share letters in
// other case: after each step every name is found where the scan finds it.
TEST_P(NameIndexLookups, RandomStepsAnswerAsTheScan) {
    const std::vector<std::string> names = {"a", "A", "b", "ab", "aB", "c"};
    std::mt19937 random(43);
    for (int step = 0; step < 3000; ++step) {
        const int32_t id = table.Count ? int32_t(random() % table.Count) : 0;
        const char* name = names[random() % names.size()].c_str();
        switch (random() % 4) {
        case 0:
        case 1:
            ASSERT_GE(create(name), 0);
            break;
        case 2:
            if (table.InUse(id))
                rename(id, name);
            break;
        default:
            if (table.InUse(id))
                destroy(id);
        }
        for (const std::string& probe : names)
            ASSERT_EQ(index.Lowest(probe.c_str()), scan(probe.c_str(), ignoresCase()))
                << "step " << step << ", " << probe;
    }
}

// Each allocation of a creation's Touch made to fail in turn: Touch answers false, the creation
// changes nothing, and every answer stays the scan's.
TEST_P(NameIndexLookups, ATouchWithoutMemoryChangesNothing) {
    for (int i = 0; i < 40; ++i)
        ASSERT_GE(create(i % 2 ? "odd" : "even"), 0);
    destroy(4);
    for (int64_t nth = 1;; ++nth) {
        qx::InjectAllocationFailure(nth);
        const int32_t id = create(nth % 2 ? "new" : "Even");
        const bool struck = !qx::InjectedAllocationFailurePending();
        qx::InjectAllocationFailure(0);
        if (!struck) {
            ASSERT_GE(id, 0);
            EXPECT_GT(nth, 1) << "the creation took no memory: nothing was made to fail";
            break;
        }
        EXPECT_EQ(id, -1) << nth;
        expectScanAnswers({"odd", "even", "new"}, "allocation " + std::to_string(nth));
    }
    expectScanAnswers({"odd", "even", "new"}, "at last");
}

INSTANTIATE_TEST_SUITE_P(Cases, NameIndexLookups,
                         ::testing::Values(qx::NameIndex::Case::Ignored,
                                           qx::NameIndex::Case::Exact),
                         [](const auto& info) {
                             return info.param == qx::NameIndex::Case::Ignored ? "IgnoringCase"
                                                                               : "Exactly";
                         });

} // namespace
