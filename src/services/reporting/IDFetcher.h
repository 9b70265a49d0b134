#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

// The device id the usage reporter sends with every event.
//
// It is not the network card's hardware address, which stays unread: that address is
// permanent, the same for every program and visible on every network the computer joins. The id
// is this application's own machine id instead, derived from the machine id exactly as
// libsystemd's sd_id128_get_machine_app_specific() derives it, so that
// `systemd-id128 machine-id --app-specific=8396e665ffbc4c63b0ea8fff9d40e45a` prints the same:
//
//   bytes = HMAC-SHA256(key: the machine id's 16 bytes, message: kApplicationID)[0..15]
//   bytes[6] = (bytes[6] & 0x0F) | 0x40      (UUID version 4)
//   bytes[8] = (bytes[8] & 0x3F) | 0x80      (RFC 4122 variant)
//
// It is stable across runs and reinstalls, and neither the hardware nor the raw machine id nor
// any other program's id can be told from it.
//
// The machine id is read from the first of machineIdFiles() that exists: 32 hexadecimal
// digits, optionally followed by one line feed, not all zero (the form systemd writes). A
// missing or malformed file gives nothing and one line on standard error.
//
// Stateless apart from the file list; thread-safe.
class IDFetcher
{
public:
    // The application id the machine id is keyed with (fixed for this application).
    static constexpr const char *kApplicationID = "8396e665ffbc4c63b0ea8fff9d40e45a";

    // The 16 bytes of the device id, or nothing without a usable machine id.
    static std::optional<QByteArray> getMACAddress();
    // The device id as lower-case hexadecimal pairs joined by ":" (47 characters), or nothing
    // when getMACAddress() gives nothing or an empty value.
    static std::optional<QString> getMACAddressDisplayString();

    // "/etc/machine-id", then "/var/lib/dbus/machine-id"; tests point it at fixture files.
    static QStringList machineIdFiles();
    static void setMachineIdFiles(const QStringList &paths); // an empty list restores the default

    // The application-specific id of a 16-byte machine id (the derivation above).
    static QByteArray applicationSpecificID(const QByteArray &machineID);
};
