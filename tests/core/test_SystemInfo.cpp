/*
 * Unit tests for the system-information helpers. They feed fixed os-release, cpuinfo and uptime
 * texts into the parsers and into FillSystemInfo, which fills the record. They also check the
 * uptime text, the two-decimal number format and the processor summary line. LanguageGuard
 * switches the global language index for the tests that depend on it and restores it afterwards.
 */
#include "texts/UnitTexts.h"
#include "texts/ZarnLanguage.h"
#include "util/SystemInfo.h"

#include <gtest/gtest.h>

#include <string>

using namespace quorvel;

namespace {

// Two processors of an x86-64 machine, as the kernel lists them (trimmed).
constexpr const char* kX86Two = R"(processor	: 0
vendor_id	: GenuineIntel
cpu family	: 6
model		: 26
model name	: Intel(R) Core(TM) i7 CPU         870  @ 2.93GHz
stepping	: 5
fpu		: yes
flags		: fpu vme de pse tsc msr pae mce cx8 apic sep mtrr

processor	: 1
vendor_id	: GenuineIntel
cpu family	: 15
model		: 99
model name	: Another Model
stepping	: 9
fpu		: yes
flags		: fpu vme de pse tsc msr pae mce cx8 apic sep mtrr
)";

// An old 486 without a floating-point unit.
constexpr const char* kX86NoFpu = R"(processor	: 0
vendor_id	: GenuineIntel
cpu family	: 4
model		: 2
stepping	: 1
fpu		: no
flags		: vme de
)";

// This listing has no model name and no fpu line. The tests still expect two processors, an empty
// model, no family and an FPU.
constexpr const char* kArm64 = R"(processor	: 0
BogoMIPS	: 108.00
Features	: fp asimd evtstrm aes pmull sha1 sha2 crc32 cpuid
CPU implementer	: 0x41

processor	: 1
BogoMIPS	: 108.00
Features	: fp asimd evtstrm aes pmull sha1 sha2 crc32 cpuid
)";

// This listing has no model name, so the tests expect the model to come from the uarch field.
constexpr const char* kRiscv = R"(processor	: 0
hart		: 0
isa		: rv64imafdc_zicsr_zifencei
uarch		: sifive,u74-mc
)";

// The os-release fixture holds both quoted and unquoted values. FillSystemInfo takes the product
// name from PRETTY_NAME and the product id from ID, and splits VERSION into a number and a
// codename.
constexpr const char* kOsRelease = R"OS(PRETTY_NAME="Debian GNU/Linux 12 (bookworm)"
NAME="Debian GNU/Linux"
VERSION_ID="12"
VERSION="12 (bookworm)"
VERSION_CODENAME=bookworm
ID=debian
HOME_URL="https://www.debian.org/"
)OS";

// Saves LanguageIndex and sets it for one scope. The destructor restores it, so a failing
// expectation cannot leave a later test in another language.
class LanguageGuard {
public:
    explicit LanguageGuard(std::uint8_t language) : saved_(LanguageIndex) {
        LanguageIndex = language;
    }
    ~LanguageGuard() { LanguageIndex = saved_; }

private:
    std::uint8_t saved_;
};

} // namespace

// Type codes map to fixed names and level codes map to generation names. Codes without an entry,
// such as 8664 or level 7, give an empty string.
TEST(SystemInfo, ProcessorTypeAndLevelNames) {
    EXPECT_EQ(ProcessorTypeNameOf(586), "Intel Pentium");
    EXPECT_EQ(ProcessorTypeNameOf(386), "Intel 386");
    EXPECT_EQ(ProcessorTypeNameOf(10004), "Hitach SH 3E");
    EXPECT_EQ(ProcessorTypeNameOf(21064), "Alpfa 21064");
    EXPECT_EQ(ProcessorTypeNameOf(8664), "");
    EXPECT_EQ(ProcessorLevelNameOf(6), "Pentium Pro");
    EXPECT_EQ(ProcessorLevelNameOf(3), "80386");
    EXPECT_EQ(ProcessorLevelNameOf(7), "");
}

TEST(SystemInfo, OsReleaseValuesAreUnquoted) {
    // Each line checks one parsing rule. Comment lines and lines without '=' are dropped, and so
    // is a key that starts with a digit or a value whose quote never closes. Surrounding blanks
    // are trimmed. Double quotes allow backslash escapes, while single quotes keep every character
    // literally. An empty value is still stored, which leaves five keys.
    const auto values = ParseOsRelease("# comment\n"
                                       "NAME=\"Some \\\"Quoted\\\" OS\"\n"
                                       "ID=plain\n"
                                       "VERSION='1 $literal \\x'\n"
                                       "  VERSION_ID=\"7\"  \n"
                                       "BROKEN=\"never closed\n"
                                       "not a line\n"
                                       "9BAD=x\n"
                                       "EMPTY=\n");
    EXPECT_EQ(values.at("NAME"), "Some \"Quoted\" OS");
    EXPECT_EQ(values.at("ID"), "plain");
    EXPECT_EQ(values.at("VERSION"), "1 $literal \\x");
    EXPECT_EQ(values.at("VERSION_ID"), "7");
    EXPECT_EQ(values.at("EMPTY"), "");
    EXPECT_FALSE(values.count("BROKEN"));
    EXPECT_FALSE(values.count("9BAD"));
    EXPECT_EQ(values.size(), 5u);
}

TEST(SystemInfo, CpuInfoOfSeveralArchitectures) {
    struct Case {
        const char* name;
        const char* contents;
        int count;
        const char* model;
        std::optional<int> family;
        bool fpu;
    };
    const Case cases[] = {
        {"x86, two", kX86Two, 2, "Intel(R) Core(TM) i7 CPU 870 @ 2.93GHz", 6, true},
        {"486 without fpu", kX86NoFpu, 1, "", 4, false},
        {"arm64", kArm64, 2, "", std::nullopt, true},
        {"riscv", kRiscv, 1, "sifive,u74-mc", std::nullopt, true},
        {"empty", "", 0, "", std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto facts = ParseCpuInfo(c.contents);
        EXPECT_EQ(facts.processorCount, c.count);
        // In the first case the run of blanks inside the model name is expected to shrink to one
        // space.
        EXPECT_EQ(facts.modelName, c.model);
        EXPECT_EQ(facts.family, c.family);
        EXPECT_EQ(facts.hasFpu, c.fpu);
    }
    // The second processor has family 15 and model 99. Expecting 26 and 5 shows that model and
    // stepping come from the first block only.
    const auto first = ParseCpuInfo(kX86Two);
    EXPECT_EQ(first.model, 26); // the first processor's, not the last one's
    EXPECT_EQ(first.stepping, 5);
}

TEST(SystemInfo, UptimeParsing) {
    // Only the first number counts and is turned into milliseconds: 90061.50 s becomes 90061500
    // ms. A negative or non-numeric value gives nullopt.
    EXPECT_EQ(ParseUptimeMs("90061.50 12345.67\n"), 90061500u);
    EXPECT_EQ(ParseUptimeMs("0.00 0.00"), 0u);
    EXPECT_EQ(ParseUptimeMs("5000000.01 1.0"), 5000000010ull);
    EXPECT_EQ(ParseUptimeMs(""), std::nullopt);
    EXPECT_EQ(ParseUptimeMs("abc 1.0"), std::nullopt);
    EXPECT_EQ(ParseUptimeMs("-3.0 1.0"), std::nullopt);
}

TEST(SystemInfo, UptimeTextInBothLanguages) {
    {
        LanguageGuard english(0);
        // 90061500 ms breaks down as 86400000 (one day) plus 3600000 (one hour) plus 60000 (one
        // minute) plus 1500, which is 1.500 sec. A zero uptime gives just "0".
        EXPECT_EQ(UptimeText(90'061'500), "1 days 1 hour 1 min 1.500 sec   ago.");
        EXPECT_EQ(UptimeText(0), "0");
        // Beyond the 49.7 days a 32-bit count holds: not a wrapped, short uptime.
        EXPECT_EQ(UptimeText(5'000'000'010ull), std::string(sRunContinuously.text[0]));
    }
    LanguageGuard russian(1);
    // In the second language a whole minute prints alone, without the seconds or the "ago" suffix.
    EXPECT_EQ(UptimeText(60'000), "1 мин");
}

TEST(SystemInfo, RecordFromTheSources) {
    LanguageGuard english(0);
    SystemSources sources;
    sources.osRelease = kOsRelease;
    sources.cpuInfo = kX86Two;
    sources.uptime = "3661.25 100.00\n";
    sources.sysname = "Linux";
    sources.release = "6.1.0-18-amd64";
    sources.version = "#1 SMP PREEMPT_DYNAMIC Debian 6.1.76-1 (2024-02-01)";
    sources.machine = "x86_64";
    sources.configuredProcessors = 8;

    tWindowsVersionEx info;
    FillSystemInfo(info, sources);
    EXPECT_EQ(info.ProductName, "Debian GNU/Linux 12 (bookworm)");
    EXPECT_EQ(info.ProductId, "debian");
    EXPECT_EQ(info.Platform, "Linux");
    // 3661.25 s is 1 hour, 1 min and 1.250 sec. The days part is left out when it is zero.
    EXPECT_EQ(info.UpTime, "1 hour 1 min 1.250 sec   ago.");
    // The release "6.1.0-18-amd64" gives major 6 and minor 1, and the minor is printed with two
    // digits. CurrentBuildNumber is expected to be "0".
    EXPECT_EQ(info.WinVersion, "6.01");
    EXPECT_EQ(info.CurrentVersion, "6.1.0-18-amd64");
    EXPECT_EQ(info.CurrentBuildNumber, "0");
    EXPECT_EQ(info.CurrentBuild, sources.version);
    EXPECT_EQ(info.Version, "12 (bookworm)");
    EXPECT_EQ(info.VersionNumber, "12");
    EXPECT_EQ(info.SubVersionNumber, "bookworm");
    EXPECT_EQ(info.NumberOfProcessors, "2"); // cpuinfo's count wins over sysconf's
    EXPECT_EQ(info.ProcessorType, "586");
    EXPECT_EQ(info.ProcessorTypeName, "Intel(R) Core(TM) i7 CPU 870 @ 2.93GHz");
    // The identifier joins the machine name with the family, model and stepping of the first
    // processor.
    EXPECT_EQ(info.ProcessorIdentifier, "x86_64 Family 6 Model 26 Stepping 5");
    EXPECT_EQ(info.ProcessorLevelName, "Pentium Pro");
    EXPECT_EQ(info.CoProcessor, "Present");
    // Nothing on Linux answers to these.
    for (const std::string* empty :
         {&info.RegisteredOrganization, &info.RegisteredOwner, &info.ProductKey, &info.ProductType,
          &info.SoftwareType, &info.CurrentType, &info.InstallType, &info.BootMode,
          &info.DebugVersion, &info.DBCSVersion, &info.DosVersion, &info.SystemDrv, &info.DosFont,
          &info.Spare})
        EXPECT_EQ(*empty, "");
}

TEST(SystemInfo, RecordFromMissingOrScantSources) {
    SystemSources sources;
    sources.cpuInfo = kX86NoFpu;
    sources.sysname = "Linux";
    sources.release = "garbage";
    sources.machine = "i686";
    tWindowsVersionEx info;
    FillSystemInfo(info, sources);
    // Without os-release the other parts of the record fall back too. Without an uptime the UpTime
    // is empty, and an unparsable release leaves WinVersion empty. cpu family 4 gives type "486".
    EXPECT_EQ(info.ProductName, "Linux"); // no os-release: the kernel's name
    EXPECT_EQ(info.UpTime, "");
    EXPECT_EQ(info.WinVersion, "");
    EXPECT_EQ(info.ProcessorType, "486");
    EXPECT_EQ(info.ProcessorTypeName, "Intel 486"); // no model name: the type's name
    EXPECT_EQ(info.CoProcessor, "Absent");

    SystemSources bare;
    bare.machine = "aarch64";
    bare.configuredProcessors = 3;
    tWindowsVersionEx arm;
    FillSystemInfo(arm, bare);
    // With no cpuinfo the machine name stands in for both the type name and the identifier. The
    // type stays empty and the co-processor is reported absent.
    EXPECT_EQ(arm.NumberOfProcessors, "3"); // unreadable cpuinfo: the configured count
    EXPECT_EQ(arm.ProcessorTypeName, "aarch64");
    EXPECT_EQ(arm.ProcessorIdentifier, "aarch64");
    EXPECT_EQ(arm.ProcessorType, "");
    EXPECT_EQ(arm.CoProcessor, "Absent");
}

TEST(SystemInfo, CollectsTheRunningSystem) {
    // This test reads the live machine, so it checks only the shape of the result. The stale Spare
    // value proves the fields are reset before they are filled.
    tWindowsVersionEx info;
    info.Spare = "stale";
    CollectSystemInfo(info);
    EXPECT_EQ(info.Spare, "");
    EXPECT_FALSE(info.ProductName.empty());
    EXPECT_FALSE(info.ProcessorTypeName.empty());
    EXPECT_GE(std::stoi(info.NumberOfProcessors), 1);
    EXPECT_TRUE(info.CoProcessor == "Present" || info.CoProcessor == "Absent");
}

TEST(SystemInfo, NumbersWithTwoDecimals) {
    // Values are rounded to two places, so 0.005 becomes 0.01 and 999.999 becomes 1000.00. A
    // grouping separator of 0 turns grouping off, and -0.001 rounds to 0.00 without a sign.
    EXPECT_EQ(FormatNumber2(2.93, U'.', U','), "2.93");
    EXPECT_EQ(FormatNumber2(2.9349, U'.', U','), "2.93");
    EXPECT_EQ(FormatNumber2(0.005, U'.', U','), "0.01");
    EXPECT_EQ(FormatNumber2(1234567.891, U'.', U','), "1,234,567.89");
    EXPECT_EQ(FormatNumber2(1234.5, U',', U'\u00a0'), "1\u00a0234,50");
    EXPECT_EQ(FormatNumber2(999.999, U'.', 0), "1000.00");
    EXPECT_EQ(FormatNumber2(-0.001, U'.', U','), "0.00");
}

TEST(SystemInfo, ProcessorLine) {
    struct Case {
        bool windows64;
        const char* typeName;
        const char* coProcessor;
        const char* count;
        double mhz;
        const char* expected;
    };
    const Case cases[] = {
        {false, "Intel Pentium", "Present", "1", 2930.4,
         "Intel Pentium, «CoProcessor»,  CPU, 2.93 GHz"},
        {true, "Intel Pentium", "Present", "4", 2930.4,
         "(64) Intel Pentium, «CoProcessor»,  4 CPU, 2.93 GHz"},
        {false, "Intel 486", "Absent", "1", 33.0, "Intel 486, CPU, 0.03 GHz"},
        {true, "Model X", "Absent", " 4 ", 1000.0, "(64) Model X, 4 CPU, 1.00 GHz"},
        {false, "Model X", "Present", "16", 0.0, "Model X, «CoProcessor»,  16 CPU"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        tWindowsVersionEx info;
        info.ProcessorTypeName = c.typeName;
        info.CoProcessor = c.coProcessor;
        info.NumberOfProcessors = c.count;
        EXPECT_EQ(ProcessorInfoLine(c.windows64, info, c.mhz), c.expected);
    }
    tWindowsVersionEx info;
    info.ProcessorTypeName = "P";
    info.NumberOfProcessors = "2";
    // An empty CoProcessor adds no marker. The explicit separators give "2,93" for 2930 MHz.
    EXPECT_EQ(ProcessorInfoLine(false, info, 2930.0, U',', U' '), "P, 2 CPU, 2,93 GHz");
}
