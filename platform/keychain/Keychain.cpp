// glib's headers come before Qt's (their "signals" member).
#include <libsecret/secret.h>

#include "platform/keychain/Keychain.h"
#include "platform/memory/Wipe.h"

namespace platform::keychain
{

namespace
{

Backend *g_testBackend = nullptr;

// The schema is static because libsecret receives a pointer to it with each search and store. The
// entry with the null name ends the attribute list. With SECRET_SCHEMA_NONE the schema's name is
// matched along with the attributes, so changing the name would hide the items stored before.
const SecretSchema *itemSchema()
{
    static const SecretSchema schema = {SecretServiceBackend::schemaName(),
                                        SECRET_SCHEMA_NONE,
                                        {
                                            {"creator", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                            {"label", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                            {"script", SECRET_SCHEMA_ATTRIBUTE_INTEGER},
                                            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                        },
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

// The items of the schema with the creator (and the label, when given); null (and nothing to free)
// when the service fails.
GList *searchCreator(SecretService *service, std::uint32_t creator, const QByteArray *label = nullptr,
                     bool loadSecrets = false)
{
    const QByteArray code = codeToString(creator).toUtf8();
    // The table neither copies nor frees its keys and values, so code and label must stay alive
    // until the synchronous search returns.
    GHashTable *attributes = g_hash_table_new(g_str_hash, g_str_equal);
    g_hash_table_insert(attributes, const_cast<char *>("creator"), const_cast<char *>(code.constData()));
    if (label)
        g_hash_table_insert(attributes, const_cast<char *>("label"), const_cast<char *>(label->constData()));
    // Without SECRET_SEARCH_ALL libsecret gives back the first match only. SECRET_SEARCH_UNLOCK
    // may prompt the user to unlock the keyring. Secrets are loaded on request only, since
    // deleting and counting do not need them.
    int flags = SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK;
    if (loadSecrets)
        flags |= SECRET_SEARCH_LOAD_SECRETS;
    GError *error = nullptr;
    GList *items = secret_service_search_sync(service, itemSchema(), attributes,
                                              static_cast<SecretSearchFlags>(flags), nullptr, &error);
    g_hash_table_unref(attributes);
    if (error) {
        g_error_free(error);
        g_list_free_full(items, g_object_unref);
        return nullptr;
    }
    // The caller owns the list and its items and frees both with g_list_free_full and
    // g_object_unref. No match is an empty list, which is null too, so callers cannot tell it from
    // a failed search.
    return items;
}

// The caller owns one reference to the service and must drop it with g_object_unref; null means
// there was no connection.
SecretService *connectService()
{
    GError *error = nullptr;
    SecretService *service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
    if (error) {
        g_error_free(error);
        if (service)
            g_object_unref(service);
        return nullptr;
    }
    return service;
}

} // namespace

QString codeToString(std::uint32_t code)
{
    QString text;
    // The high byte comes first: 0x516D5267 gives 0x51 'Q', 0x6D 'm', 0x52 'R', 0x67 'g'. Zero
    // bytes become characters as well, so the text always has four.
    for (int shift = 24; shift >= 0; shift -= 8)
        text.append(QChar(char16_t((code >> shift) & 0xFF)));
    return text;
}

std::uint32_t codeFromString(const QString &text)
{
    if (text.size() != 4)
        return 0;
    std::uint32_t code = 0;
    // Each character moves the earlier ones up by a byte: "QmRg" grows from 0x51 to 0x516D,
    // 0x516D52 and 0x516D5267. A character above 0xFF would spill into its neighbour's byte, so it
    // makes the whole code 0.
    for (QChar c : text) {
        if (c.unicode() > 0xFF)
            return 0;
        code = (code << 8) | c.unicode();
    }
    return code;
}

std::uint32_t MemoryBackend::deleteItemsOfCreator(std::uint32_t creator)
{
    const qsizetype removed = items.removeIf([creator](const Item &item) { return item.creator == creator; });
    return std::uint32_t(removed);
}

void MemoryBackend::findPasswords(std::uint32_t creator, const QString &label, const PasswordTrial &trial)
{
    // A copy of the list: a trial may store items meanwhile.
    const QList<Item> snapshot = items;
    for (const Item &item : snapshot) {
        if (item.creator != creator || item.label != label)
            continue;
        // Built from pointer and length so that it gets bytes of its own. A plain copy would share
        // them with the stored item, and wipe() leaves shared bytes alone.
        QByteArray copy(item.password.constData(), item.password.size());
        ++handedOut;
        const bool done = trial(copy);
        platform::memory::wipe(copy);
        // If trial kept a copy of the array, the bytes are shared, wipe() skips them and they are
        // counted here. An empty password passes as 0 of 0.
        if (copy.count('\0') != copy.size())
            ++leftUnwiped;
        if (done)
            return;
    }
}

bool MemoryBackend::storeItem(const Item &item)
{
    if (refuseStores)
        return false;
    // These four fields are the key. The first match is overwritten in place, password and script
    // code included, and so keeps its position in the search order.
    for (Item &present : items) {
        if (present.creator == item.creator && present.label == item.label &&
            present.account == item.account && present.service == item.service) {
            present = item;
            return true;
        }
    }
    items.append(item);
    return true;
}

const char *SecretServiceBackend::schemaName()
{
    return "org.quillmarigold.Password";
}

std::uint32_t SecretServiceBackend::deleteItemsOfCreator(std::uint32_t creator)
{
    SecretService *service = connectService();
    if (!service)
        return 0;
    GList *items = searchCreator(service, creator);
    std::uint32_t deleted = 0;
    for (GList *node = items; node; node = node->next) {
        GError *error = nullptr;
        const gboolean ok = secret_item_delete_sync(SECRET_ITEM(node->data), nullptr, &error);
        if (error)
            g_error_free(error);
        // If the third of five items is refused, the answer is 2 and the last two are not tried.
        if (!ok)
            break;
        ++deleted;
    }
    g_list_free_full(items, g_object_unref);
    g_object_unref(service);
    return deleted;
}

void SecretServiceBackend::findPasswords(std::uint32_t creator, const QString &label,
                                         const PasswordTrial &trial)
{
    SecretService *service = connectService();
    if (!service)
        return;
    const QByteArray labelText = label.toUtf8();
    GList *items = searchCreator(service, creator, &labelText, true);
    for (GList *node = items; node; node = node->next) {
        SecretValue *value = secret_item_get_secret(SECRET_ITEM(node->data));
        if (!value)
            continue; // still locked, or its secret could not be loaded
        gsize length = 0;
        const gchar *data = secret_value_get(value, &length);
        // A deep copy: value can be released before trial runs, and the copy is the sole owner of
        // its bytes, which wipe() needs in order to act.
        QByteArray copy(data, qsizetype(length));
        secret_value_unref(value); // libsecret wipes its own copy
        const bool done = trial(copy);
        platform::memory::wipe(copy);
        if (done)
            break;
    }
    g_list_free_full(items, g_object_unref);
    g_object_unref(service);
}

bool SecretServiceBackend::storeItem(const Item &item)
{
    const QByteArray creator = codeToString(item.creator).toUtf8();
    const QByteArray label = item.label.toUtf8();
    const QByteArray account = item.account.toUtf8();
    const QByteArray serviceName = item.service.toUtf8();
    GError *error = nullptr;
    SecretValue *value = secret_value_new(item.password.constData(), item.password.size(), "text/plain");
    // The keys are literals and are not freed; the values are duplicates that the table frees with
    // g_free.
    GHashTable *attributes = g_hash_table_new_full(g_str_hash, g_str_equal, nullptr, g_free);
    g_hash_table_insert(attributes, const_cast<char *>("creator"), g_strdup(creator.constData()));
    g_hash_table_insert(attributes, const_cast<char *>("label"), g_strdup(label.constData()));
    g_hash_table_insert(attributes, const_cast<char *>("account"), g_strdup(account.constData()));
    g_hash_table_insert(attributes, const_cast<char *>("service"), g_strdup(serviceName.constData()));
    // Attribute values are passed as strings, so the number is written in decimal.
    g_hash_table_insert(attributes, const_cast<char *>("script"),
                        g_strdup_printf("%d", int(item.scriptCode)));
    // The null service lets libsecret connect to the default one itself, so an unreachable service
    // shows up here as a failed store. The label goes in twice, as an attribute to search by and
    // as the item's display name.
    const gboolean ok =
        secret_service_store_sync(nullptr, itemSchema(), attributes, SECRET_COLLECTION_DEFAULT,
                                  label.constData(), value, nullptr, &error);
    g_hash_table_unref(attributes);
    secret_value_unref(value);
    if (error)
        g_error_free(error);
    return ok;
}

int SecretServiceBackend::countItemsOfCreator(std::uint32_t creator)
{
    SecretService *service = connectService();
    if (!service)
        return -1;
    GList *items = searchCreator(service, creator);
    // The length of a null list is 0, so a failed search counts as 0 as well; -1 stands for a
    // failed connection only.
    const int count = int(g_list_length(items));
    g_list_free_full(items, g_object_unref);
    g_object_unref(service);
    return count;
}

Backend &backend()
{
    // Built on the first call and kept until the program ends, so the reference handed out stays
    // valid.
    static SecretServiceBackend secretService;
    return g_testBackend ? *g_testBackend : secretService;
}

void setBackendForTesting(Backend *backend)
{
    g_testBackend = backend;
}

} // namespace platform::keychain
