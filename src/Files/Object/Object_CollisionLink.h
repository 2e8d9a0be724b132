#pragma once
// The intrusive link by which an instance stands on one of the collision lists (the pending-update
// list and the collision-check list): circular, doubly linked lists with a sentinel, where an
// unlinked link points to itself and has no owner.

class CInstance;
struct CollisionLinkList;

struct CollisionLink {
    CollisionLink() = default;
    CollisionLink(const CollisionLink&) = delete;
    CollisionLink& operator=(const CollisionLink&) = delete;

    CollisionLink* next = this;
    CollisionLink* prev = this;
    CollisionLinkList* owner = nullptr; // null while unlinked
    CInstance* instance = nullptr;      // set when the link is queued
};

struct CollisionLinkList {
    CollisionLink sentinel;
};
