#include "tests/device/TestCamera.h"

#include <QByteArray>
#include <QCameraInfo>

#include <gst/gst.h>

#include <cstdio>

namespace {

// The camera source: GStreamer's wrapper camera source with one property
// more, "camera-device", which is what makes Qt's backend list a main and
// a front camera instead of looking for /dev/video devices.
constexpr guint kCameraDeviceProperty = 0x7e57;
GType g_parentType = 0;

void SetProperty(GObject* object, guint id, const GValue* value, GParamSpec* spec)
{
    if (id != kCameraDeviceProperty)
        G_OBJECT_CLASS(g_type_class_peek(g_parentType))->set_property(object, id, value, spec);
}

void GetProperty(GObject* object, guint id, GValue* value, GParamSpec* spec)
{
    if (id == kCameraDeviceProperty)
        g_value_set_int(value, 0);
    else
        G_OBJECT_CLASS(g_type_class_peek(g_parentType))->get_property(object, id, value, spec);
}

void ClassInit(gpointer klass, gpointer)
{
    GObjectClass* objectClass = G_OBJECT_CLASS(klass);
    objectClass->set_property = SetProperty;
    objectClass->get_property = GetProperty;
    g_object_class_install_property(objectClass, kCameraDeviceProperty,
                                    g_param_spec_int("camera-device", "Camera device", "Which camera (ignored)", 0, 1, 0,
                                                     G_PARAM_READWRITE));
}

gboolean PluginInit(GstPlugin* plugin)
{
    GstElementFactory* wrapper = gst_element_factory_find("wrappercamerabinsrc");
    if (!wrapper)
        return FALSE;
    auto* loaded = GST_ELEMENT_FACTORY(gst_plugin_feature_load(GST_PLUGIN_FEATURE(wrapper)));
    gst_object_unref(wrapper);
    if (!loaded)
        return FALSE;
    g_parentType = gst_element_factory_get_element_type(loaded);
    gst_object_unref(loaded);
    GTypeQuery query;
    g_type_query(g_parentType, &query);
    GTypeInfo info{};
    info.class_size = static_cast<guint16>(query.class_size);
    info.instance_size = static_cast<guint16>(query.instance_size);
    info.class_init = ClassInit;
    const GType type = g_type_register_static(g_parentType, "VeltoraTestCameraSrc", &info, GTypeFlags(0));
    return gst_element_register(plugin, "veltoratestcamerasrc", GST_RANK_NONE, type);
}

}  // namespace

namespace testsupport {

bool UseTestCamera()
{
    static const bool ready = [] {
        gst_init(nullptr, nullptr);
        for (const char* needed : {"camerabin", "wrappercamerabinsrc", "videotestsrc", "videoconvert"}) {
            GstElementFactory* factory = gst_element_factory_find(needed);
            if (!factory) {
                std::fprintf(stderr, "test camera: the GStreamer element %s is missing\n", needed);
                return false;
            }
            gst_object_unref(factory);
        }
        if (!gst_plugin_register_static(GST_VERSION_MAJOR, GST_VERSION_MINOR, "veltoratestcamera",
                                        "A camera source for tests", PluginInit, "1.0", "LGPL", "veltora", "veltora",
                                        "https://127.0.0.1/")) {
            std::fprintf(stderr, "test camera: the camera source could not be registered\n");
            return false;
        }
        qputenv("QT_GSTREAMER_CAMERABIN_SRC", "veltoratestcamerasrc");
        qputenv("QT_GSTREAMER_CAMERABIN_VIDEOSRC", "videotestsrc");
        // The backend lists the cameras of its camera source only once it
        // has chosen that source, which asking for the default camera does.
        QCameraInfo::defaultCamera();
        return true;
    }();
    return ready;
}

}  // namespace testsupport
