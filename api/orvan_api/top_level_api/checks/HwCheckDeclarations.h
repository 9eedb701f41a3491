#pragma once
// The tests a board's hardware check runs, as its property document
// declares them below "Variable/HardwareCheck[@Target='Base']" and
// "[@Target='Con']": I2C tests (one bus transaction or a "TestStep"
// sequence per device) and command tests (the data-transfer check). They are
// loaded into the board's check record before each run.

#include <pugixml.hpp>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// One device test of the I2C check.
struct I2CTest {
    // One bus transaction: select the bus, write the address with START,
    // then one or two command bytes, the last with STOP.
    struct Step {
        explicit Step(pugi::xml_node declaration);
        Step() = default;
        // Runs the transaction and sets result.
        void execute(int board);

        int32_t sclSource = 0;     // one-hot bus code; 0 when not declared
        int32_t address = 0;       // address byte written with START
        int32_t command = 0;       // one or two command bytes
        int32_t commandLength = 0; // characters of "CMD" after "0x": 2 one byte, 4 two
        int32_t response = 0;      // expected response; 0 when not declared
        int32_t result;            // starts as 100010
    };

    explicit I2CTest(pugi::xml_node declaration);
    I2CTest() = default;
    // Runs the steps in order up to the first that fails, then combine().
    void execute(int board);
    // The greatest step result when it is a failure (above 0), else the
    // smallest; unchanged without steps.
    void combine();

    std::string name;
    std::vector<Step> steps;
    int32_t result;
};

// The per-board record of declared tests and command-test outcomes.
struct HwCheckBoardRecord {
    static constexpr int kCommandSlots = 30;

    HwCheckBoardRecord();

    std::vector<I2CTest> baseTests;
    std::vector<I2CTest> conTests;
    // Outcomes of the Base command tests: "True", "False", "Timeout", "NA",
    // or empty while undecided (only entry 0 is written).
    std::array<std::string, kCommandSlots> commandResults;
    std::array<int32_t, kCommandSlots> commandFailed{};
    std::array<int32_t, kCommandSlots> conCommandFailed{};
    int32_t commandCount = 0;
    std::array<std::string, kCommandSlots> commandNames;
    std::array<std::string, kCommandSlots> commandDescriptions;
    std::array<int32_t, kCommandSlots> commandSizes{};
};

// Records of the boards 0 to 127 and the virtual board 128; they live as long
// as the library.
constexpr int kHwCheckRecords = 129;
// The record of a board; null outside 0 to 128.
HwCheckBoardRecord* GetHwCheckRecord(int board);

// Loads the declarations of target "Base" (respectively "Con") of a board:
// mode "I2C" (any case, by prefix) the I2C tests (appended), "CMD" the
// command tests (from slot 0, the count set), empty both. 100008 for a board
// outside 0 to 128, an unknown mode, a document without "Variable" or a
// target without any test element.
int32_t LoadBaseTestDefinitions(unsigned board, const std::string& mode);
int32_t LoadConTestDefinitions(unsigned board, const std::string& mode);

// Whether the board's property document declares tests of that target
// ("Base" or "Con").
bool DeclaresTests(int board, const char* target);

// "0x" and hexadecimal digits, or decimal digits, after trimming; 0 for a
// text that is neither.
int32_t ParseDeclaredNumber(const std::string& text);
