// physics_vs_box2d: one game step of a room of 1,000 boxes that keep colliding inside a closed
// chain (the kit steps, the instances follow their bodies, the collision events run), beside the
// same Box2D world stepped directly: the same bodies, shapes, positions, speeds, filters and
// iterations, made in the same order as the room's world before either has stepped, so that the
// two move alike step for step and every step of one does the same physics as the same step of
// the other (the bench checks they end where each other ends). Times are CPU time per step, the
// best and the median of several runs of each, the two taking turns; the engine's own work per step
// is the difference. With a side named, only that side's runs are made (for instruction counts:
// bench/physics/instructions.sh).
//   physics_vs_box2d [boxes] [runs] [steps per run] [engine|box2d]

#include "../common/OneProcessor.h"
#include "Files/Physics/PhysicsWorld_Class.h"
#include "physics/PhysicsScene.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <cstring>
#include <memory>
#include <vector>

namespace {
constexpr int32_t kSettleSteps = 60;
constexpr int32_t kFps = 60;

double CpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

b2Vec2 B2(host::PhysVec v)
{
    return {v.x, v.y};
}

// The fixture's shape as the kit makes it in Box2D: chains as two-sided edges.
void CopyFixture(b2Body* body, const host::PhysFixture& fixture)
{
    b2FixtureDef d;
    d.friction = fixture.Friction();
    d.restitution = fixture.Restitution();
    d.density = fixture.Density();
    const host::PhysFilter& filter = fixture.Filter();
    if (filter.category > 0xFFFF)
        std::fprintf(stderr, "warning: a category does not fit Box2D's 16-bit filter\n");
    d.filter.categoryBits = static_cast<uint16>(filter.category);
    d.filter.maskBits = static_cast<uint16>(filter.mask);
    d.filter.groupIndex = filter.group;
    const host::PhysShape& s = fixture.Shape();
    const auto make = [&](const b2Shape& shape) {
        d.shape = &shape;
        body->CreateFixture(&d);
    };
    switch (s.kind) {
    case host::PHYS_CIRCLE: {
        b2CircleShape circle;
        circle.m_radius = s.radius;
        circle.m_p = B2(s.centre);
        make(circle);
        break;
    }
    case host::PHYS_EDGE:
    case host::PHYS_CHAIN: {
        const size_t count = s.points.size();
        const size_t edges = s.kind == host::PHYS_CHAIN && s.loop ? count : count - 1;
        for (size_t i = 0; i < edges; ++i) {
            b2EdgeShape edge;
            edge.SetTwoSided(B2(s.points[i]), B2(s.points[(i + 1) % count]));
            edge.m_radius = s.radius;
            make(edge);
        }
        break;
    }
    case host::PHYS_POLYGON: {
        b2Vec2 points[b2_maxPolygonVertices];
        for (size_t i = 0; i < s.points.size(); ++i)
            points[i] = B2(s.points[i]);
        b2PolygonShape polygon;
        polygon.Set(points, static_cast<int32>(s.points.size()));
        polygon.m_radius = s.radius;
        make(polygon);
        break;
    }
    }
}

// A Box2D world holding what the kit world holds, bodies made in the kit's order and their masses
// worked out by Box2D from the fixtures as the kit's are.
std::unique_ptr<b2World> CopyWorld(host::PhysWorld& kit)
{
    auto world = std::make_unique<b2World>(B2(kit.Gravity()));
    std::vector<host::PhysBody*> bodies;
    for (host::PhysBody* body = kit.FirstBody(); body != nullptr; body = body->Next())
        bodies.push_back(body);
    std::reverse(bodies.begin(), bodies.end()); // the kit's list, like Box2D's, is newest first
    for (host::PhysBody* from : bodies) {
        b2BodyDef def;
        def.type = static_cast<b2BodyType>(from->Type());
        def.position = B2(from->Position());
        def.angle = from->Angle();
        def.linearVelocity = B2(from->LinearVelocity());
        def.angularVelocity = from->AngularVelocity();
        def.linearDamping = from->LinearDamping();
        def.angularDamping = from->AngularDamping();
        def.awake = from->IsAwake();
        def.bullet = from->IsBullet();
        def.fixedRotation = from->IsFixedRotation();
        def.enabled = from->IsActive();
        b2Body* body = world->CreateBody(&def);
        for (const auto& fixture : from->Fixtures())
            CopyFixture(body, *fixture);
    }
    return world;
}

// The bodies of both worlds that stand at different places or turned by different angles, in
// creation order (the kit's list and Box2D's are both newest first).
int32_t CountApart(host::PhysWorld& kit, b2World& direct)
{
    int32_t apart = 0;
    const b2Body* other = direct.GetBodyList();
    for (const host::PhysBody* body = kit.FirstBody(); body != nullptr || other != nullptr;
         body = body != nullptr ? body->Next() : nullptr, other = other != nullptr ? other->GetNext() : nullptr) {
        if (body == nullptr || other == nullptr) {
            ++apart;
            continue;
        }
        const host::PhysVec p = body->Position();
        const b2Vec2 q = other->GetPosition();
        if (p.x != q.x || p.y != q.y || body->Angle() != other->GetAngle())
            ++apart;
    }
    return apart;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 != 0 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

int32_t Argument(int argc, char** argv, int index, int32_t fallback)
{
    return argc > index ? std::max(1, std::atoi(argv[index])) : fallback;
}
} // namespace

int main(int argc, char** argv)
{
    KeepToOneProcessor();
    const int32_t boxes = Argument(argc, argv, 1, 1000);
    const int32_t runs = Argument(argc, argv, 2, 15);
    const int32_t steps = Argument(argc, argv, 3, 200);
    const char* side = argc > 4 ? argv[4] : "";
    const bool engineOnly = std::strcmp(side, "engine") == 0;
    const bool box2dOnly = std::strcmp(side, "box2d") == 0;
    if (*side != '\0' && !engineOnly && !box2dOnly) {
        std::fprintf(stderr, "the side to run is engine or box2d, not %s\n", side);
        return 2;
    }

    PhysicsScene scene;
    scene.FillBoxes(boxes);
    CPhysicsWorld& room = scene.World();
    std::unique_ptr<b2World> direct = CopyWorld(room.Kit());
    const float dt = 1.0f / static_cast<float>(room.m_updateSpeed);
    const int32_t iterations = room.m_updateIterations;
    for (int32_t i = 0; i < kSettleSteps; ++i) {
        room.Update(kFps, false);
        direct->Step(dt, iterations, iterations);
    }
    if (engineOnly || box2dOnly) {
        for (int32_t i = 0; i < runs * steps; ++i) {
            if (engineOnly)
                room.Update(kFps, false);
            else
                direct->Step(dt, iterations, iterations);
        }
        std::printf("%d steps of the %s side\n", runs * steps, side);
        return 0;
    }

    const auto timeEngine = [&] {
        const double start = CpuSeconds();
        for (int32_t i = 0; i < steps; ++i)
            room.Update(kFps, false);
        return (CpuSeconds() - start) / steps;
    };
    const auto timeDirect = [&] {
        const double start = CpuSeconds();
        for (int32_t i = 0; i < steps; ++i)
            direct->Step(dt, iterations, iterations);
        return (CpuSeconds() - start) / steps;
    };
    std::vector<double> engine;
    std::vector<double> box2d;
    for (int32_t run = 0; run < runs; ++run) {
        if (run % 2 == 0) {
            engine.push_back(timeEngine());
            box2d.push_back(timeDirect());
        } else {
            box2d.push_back(timeDirect());
            engine.push_back(timeEngine());
        }
    }

    const double bestEngine = *std::min_element(engine.begin(), engine.end());
    const double bestBox2d = *std::min_element(box2d.begin(), box2d.end());
    const double medianEngine = Median(engine);
    const double medianBox2d = Median(box2d);
    std::printf("%d boxes, %d bodies, %d contacts in Box2D's world; %d runs of %d steps\n", boxes,
                room.Kit().BodyCount(), direct->GetContactCount(), runs, steps);
    const int32_t apart = CountApart(room.Kit(), *direct);
    if (apart != 0)
        std::printf("warning: %d bodies of the two worlds ended apart: the two did different work\n", apart);
    else
        std::printf("the two worlds moved alike: every body ended at the same place\n");
    std::printf("best:   engine %.3f ms, Box2D %.3f ms per step\n", bestEngine * 1e3, bestBox2d * 1e3);
    std::printf("median: engine %.3f ms, Box2D %.3f ms per step\n", medianEngine * 1e3, medianBox2d * 1e3);
    std::printf("the engine's own work: %.1f us per step (best), %.1f us (median)\n",
                (bestEngine - bestBox2d) * 1e6, (medianEngine - medianBox2d) * 1e6);
    std::printf("engine step / Box2D step = %.2f\u00d7 (best), %.2f\u00d7 (median)\n", bestEngine / bestBox2d,
                medianEngine / medianBox2d);
    return 0;
}
