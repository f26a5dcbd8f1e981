// The shipped presets through GStreamer's preset interface on the lv2 element.
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "include/murmelix_params.h"
#include "instance/param_names.h"
#include "instance/preset_file.h"
#include "tests/common/param_sets.h"
#include "tests/common/temp_folder.h"

namespace {

constexpr char kElementName[] = "urn-tarvolo-murmelix";

std::vector<std::string> shippedPresetFiles() {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(MURMELIX_PRESET_DIR))
        if (entry.path().extension() == ".preset") files.push_back(entry.path().string());
    return files;
}

class GstreamerPresetTest : public ::testing::Test {
protected:
    // GStreamer's cache of the plugins it found, private to the run, so that it scans this
    // LV2_PATH and touches no user's cache.
    static void SetUpTestSuite() {
        static murmelix_test::TempFolder folder;
        setenv("GST_REGISTRY", (folder / "gst.registry").c_str(), 1);
        gst_init(nullptr, nullptr);
    }

    void SetUp() override {
        element = gst_element_factory_make(kElementName, nullptr);
        ASSERT_NE(element, nullptr) << "GStreamer's lv2 element does not find " << kElementName
                                    << " on LV2_PATH=" << (getenv("LV2_PATH") ?: "");
        gst_object_ref_sink(element);
    }
    void TearDown() override {
        if (element) gst_object_unref(element);
    }

    GParamSpec* propertyOf(int index) const {
        return g_object_class_find_property(G_OBJECT_GET_CLASS(element),
                                            murmelix::kParamList[index].identifier);
    }

    GstElement* element = nullptr;
};

// Every parameter a float property: GStreamer's preset loader hands every value to
// g_object_set as a float, which an int property (from lv2:integer) would refuse.
TEST_F(GstreamerPresetTest, EveryParameterIsAFloatPropertyWithItsRange) {
    for (int i = 0; i < murmelix::kParamCount; ++i) {
        const murmelix::ParamSpec& row = murmelix::kParamList[i];
        SCOPED_TRACE(row.identifier);
        GParamSpec* property = propertyOf(i);
        ASSERT_NE(property, nullptr);
        ASSERT_EQ(G_PARAM_SPEC_VALUE_TYPE(property), G_TYPE_FLOAT);
        const GParamSpecFloat* range = G_PARAM_SPEC_FLOAT(property);
        EXPECT_EQ(range->minimum, row.minValue);
        EXPECT_EQ(range->maximum, row.maxValue);
        EXPECT_EQ(range->default_value, row.defaultValue);
    }
}

// GStreamer names a preset by its rdfs:label, and fills its table of them only when asked for
// the names; its load_preset then sets the values but returns FALSE all the same (1.22), so
// the values are what this checks.
TEST_F(GstreamerPresetTest, EveryShippedPresetSetsEveryControlDensityIncluded) {
    gchar** names = gst_preset_get_preset_names(GST_PRESET(element));
    ASSERT_NE(names, nullptr);
    std::set<std::string> offered;
    for (gchar** name = names; *name; ++name) offered.insert(*name);
    g_strfreev(names);

    for (int i = 0; i < murmelix::kParamCount; ++i)
        ASSERT_EQ(G_PARAM_SPEC_VALUE_TYPE(propertyOf(i)), G_TYPE_FLOAT);
    const std::vector<std::string> files = shippedPresetFiles();
    ASSERT_FALSE(files.empty());
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        const murmelix::instance::PresetFile preset = murmelix::instance::readPresetFile(file);
        ASSERT_FALSE(preset.label.empty());
        ASSERT_EQ(offered.count(preset.label), 1u) << "no GStreamer preset " << preset.label;

        // The file as the command-line host reads it, over the defaults; each property starts
        // at an end of its range away from that, so that a control left alone shows.
        const murmelix_test::ParamArray expected = murmelix_test::defaultsWithValues(
            murmelix::instance::resolveAssignments(preset.assignments));
        for (int i = 0; i < murmelix::kParamCount; ++i) {
            const murmelix::ParamSpec& row = murmelix::kParamList[i];
            const float start = expected[i] == row.minValue ? row.maxValue : row.minValue;
            g_object_set(element, row.identifier, start, nullptr);
        }
        gst_preset_load_preset(GST_PRESET(element), preset.label.c_str());
        for (int i = 0; i < murmelix::kParamCount; ++i) {
            gfloat value = 0.0f;
            g_object_get(element, murmelix::kParamList[i].identifier, &value, nullptr);
            EXPECT_EQ(value, expected[i]) << murmelix::kParamList[i].identifier;
        }
    }
}

}  // namespace
