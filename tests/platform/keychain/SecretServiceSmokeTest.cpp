// Proves the private Secret Service that keychain tests run against: an item stored through
// libsecret reads back, and disappears when cleared.
#include <libsecret/secret.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{

// The schema is static, so the pointer stays valid after the return, and storing, looking up and
// clearing all use the same one.
const SecretSchema *smokeSchema()
{
    static const SecretSchema schema = {
        "org.quillmarigold.SmokeTest",
        SECRET_SCHEMA_NONE,
        {{"label", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr};
    return &schema;
}

} // namespace

TEST(SecretServiceSmoke, StoresAndReadsBackAnItem)
{
    // Stops before the first libsecret call when the environment names no session bus.
    ASSERT_NE(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr) << "run through scripts/with-keyring";

    GError *error = nullptr;
    // The attributes are name and value pairs ended by nullptr; lookup and clear must pass the
    // same pair to reach this item.
    gboolean stored = secret_password_store_sync(smokeSchema(), SECRET_COLLECTION_DEFAULT, "smoke item",
                                                 "s3cr\xC3\xA9t", nullptr, &error, "label", "smoke", nullptr);
    ASSERT_TRUE(stored) << (error ? error->message : "unknown error");

    // A null result means either "not found" or an error, so error is checked first. Its message
    // is read only when that check fails, when error is not null.
    gchar *found = secret_password_lookup_sync(smokeSchema(), nullptr, &error, "label", "smoke", nullptr);
    ASSERT_EQ(error, nullptr) << error->message;
    ASSERT_NE(found, nullptr);
    EXPECT_STREQ(found, "s3cr\xC3\xA9t");
    secret_password_free(found);

    EXPECT_TRUE(secret_password_clear_sync(smokeSchema(), nullptr, &error, "label", "smoke", nullptr));
    found = secret_password_lookup_sync(smokeSchema(), nullptr, &error, "label", "smoke", nullptr);
    EXPECT_EQ(found, nullptr);
}
