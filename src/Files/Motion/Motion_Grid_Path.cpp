#include "Files/Motion/Motion_Grid.h"

#include "Files/Motion/Motion_GridQueue.h"
#include "Files/Path/Path_Main.h"

// The breadth-first search of a grid: reached cells hold their distance from the start plus 1 while
// the search runs, and the route is walked back from the goal along falling distances.

namespace {
constexpr float kPathSpeed = 100.0f;

MotionGridQueue s_queue;

// The cell holding the point, or -1 when the point lies outside the grid.
int32_t CellAt(const CGrid& grid, int32_t px, int32_t py)
{
    const int64_t dx = int64_t{px} - grid.m_left;
    const int64_t dy = int64_t{py} - grid.m_top;
    if (dx < 0 || dy < 0 || dx >= int64_t{grid.m_cellWidth} * grid.m_hCells ||
        dy >= int64_t{grid.m_cellHeight} * grid.m_vCells)
        return -1;
    return static_cast<int32_t>(dx / grid.m_cellWidth) * grid.m_vCells + static_cast<int32_t>(dy / grid.m_cellHeight);
}

void ResetReached(CGrid& grid)
{
    for (int32_t& cell : grid.m_cells)
        if (cell > 0)
            cell = MOTION_GRID_FREE;
}
} // namespace

bool CGrid::Path(CPath* path, int32_t xstart, int32_t ystart, int32_t xgoal, int32_t ygoal, bool allowDiagonal)
{
    if (path == nullptr)
        return false;
    s_queue.Reset();
    const int32_t start = CellAt(*this, xstart, ystart);
    if (start < 0 || m_cells[static_cast<size_t>(start)] == MOTION_GRID_FORBIDDEN)
        return false;
    const int32_t goal = CellAt(*this, xgoal, ygoal);
    if (goal < 0 || m_cells[static_cast<size_t>(goal)] == MOTION_GRID_FORBIDDEN)
        return false;

    auto freeAt = [this](int32_t x, int32_t y) { return Contains(x, y) && Cell(x, y) == MOTION_GRID_FREE; };
    auto reach = [&](int32_t x, int32_t y, int32_t value) {
        Cell(x, y) = value;
        s_queue.Push(x * m_vCells + y);
    };

    m_cells[static_cast<size_t>(start)] = 1;
    s_queue.Push(start);
    bool found = false;
    while (!s_queue.Empty()) {
        const int32_t c = s_queue.Pop();
        if (c == goal) {
            found = true;
            break;
        }
        const int32_t x = c / m_vCells;
        const int32_t y = c % m_vCells;
        const int32_t v = m_cells[static_cast<size_t>(c)] + 1;
        const bool left = freeAt(x - 1, y), right = freeAt(x + 1, y), up = freeAt(x, y - 1), down = freeAt(x, y + 1);
        const bool downLeft = freeAt(x - 1, y + 1), upLeft = freeAt(x - 1, y - 1);
        const bool downRight = freeAt(x + 1, y + 1), upRight = freeAt(x + 1, y - 1);
        if (left)
            reach(x - 1, y, v);
        if (right)
            reach(x + 1, y, v);
        if (up)
            reach(x, y - 1, v);
        if (down)
            reach(x, y + 1, v);
        if (!allowDiagonal)
            continue;
        if (downLeft && down && left)
            reach(x - 1, y + 1, v);
        if (upLeft && up && left)
            reach(x - 1, y - 1, v);
        if (downRight && down && right)
            reach(x + 1, y + 1, v);
        if (upRight && up && right)
            reach(x + 1, y - 1, v);
    }
    if (!found) {
        ResetReached(*this);
        return false;
    }

    path->Clear();
    path->SetKind(0);
    path->SetClosed(false);
    path->AddPoint(static_cast<float>(xgoal), static_cast<float>(ygoal), kPathSpeed);
    int32_t x = goal / m_vCells;
    int32_t y = goal % m_vCells;
    // Each move lands on a cell one nearer the start, so the walk ends after at most the goal's
    // distance in moves.
    while (x * m_vCells + y != start) {
        const int32_t w = Cell(x, y) - 1;
        auto holds = [&](int32_t nx, int32_t ny) { return Contains(nx, ny) && Cell(nx, ny) == w; };
        static constexpr int32_t kOrthogonal[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
        static constexpr int32_t kDiagonal[4][2] = {{-1, 1}, {1, 1}, {-1, -1}, {1, -1}};
        bool moved = false;
        for (const auto& step : kOrthogonal) {
            if (holds(x + step[0], y + step[1])) {
                x += step[0];
                y += step[1];
                moved = true;
                break;
            }
        }
        for (int i = 0; !moved && allowDiagonal && i < 4; ++i) {
            if (holds(x + kDiagonal[i][0], y + kDiagonal[i][1])) {
                x += kDiagonal[i][0];
                y += kDiagonal[i][1];
                moved = true;
            }
        }
        if (!moved)
            break;
        if (x * m_vCells + y != start) {
            const int64_t cx = int64_t{m_left} + int64_t{m_cellWidth} * x + m_cellWidth / 2;
            const int64_t cy = int64_t{m_top} + int64_t{m_cellHeight} * y + m_cellHeight / 2;
            path->AddPoint(static_cast<float>(cx), static_cast<float>(cy), kPathSpeed);
        }
    }
    path->AddPoint(static_cast<float>(xstart), static_cast<float>(ystart), kPathSpeed);
    path->Reverse();
    ResetReached(*this);
    return true;
}
