// Progressive-mesh plans made ahead on worker threads, and taken by D3DXGeneratePMesh.
#include "platform/d3dx9/pmesh_preparation.h"

#include "platform/d3dx9/mesh/pmesh.h"
#include "platform/host/worker_pool.h"

#include <cstring>
#include <new>
#include <system_error>
#include <thread>

namespace d3dx
{

// Plans are built in two steps: D3DXBeginPreparePMeshes copies what each request needs on the
// calling thread and starts the simplification, and D3DXFinishPreparePMeshes waits for it and
// hands each plan to its mesh. The mesh keeps the plan with the inputs it was made from.
// PreparedValidation looks at it without consuming it, so it has to be asked before
// TakePreparedPlan, which removes the plan even when it refuses it. A plan is used only if the
// buffer generation and the inputs still match.
bool MeshObject::TakePreparedPlan(const DWORD* adjacency,
                                  const D3DXATTRIBUTEWEIGHTS* attributeWeights,
                                  const float* vertexWeights, DWORD minValue, DWORD options,
                                  ProgressivePlan& plan, HRESULT& hr)
{
    // Moving the pointer out first means a mismatch below also discards the plan, and a second
    // call finds none.
    std::shared_ptr<PreparedPlan> prepared = std::move(preparedPlan);
    // Simplify plans without vertex weights, so a request that has them can never match.
    if (!prepared || vertexWeights || prepared->generation != buffers.generation ||
        prepared->minValue != minValue || prepared->options != options)
        return false;
    if (prepared->hasAttributeWeights != (attributeWeights != nullptr) ||
        (attributeWeights &&
         std::memcmp(attributeWeights, &prepared->attributeWeights, sizeof *attributeWeights) != 0))
        return false;
    const size_t entries = size_t(numFaces) * 3;
    // Twelve faces give 36 entries, compared as 144 bytes. Without a given adjacency the stored
    // list must be empty, which is how D3DXFinishPreparePMeshes leaves a computed one.
    if (adjacency ? prepared->adjacency.size() != entries ||
                        std::memcmp(adjacency, prepared->adjacency.data(), entries * 4) != 0
                  : !prepared->adjacency.empty())
        return false;
    // A failed result is handed over too: true means the plan was matched, and hr tells whether it
    // succeeded.
    hr = prepared->result;
    plan = std::move(prepared->plan);
    return true;
}

bool MeshObject::PreparedValidation(const DWORD* adjacency, HRESULT& hr) const
{
    const PreparedPlan* prepared = preparedPlan.get();
    const size_t entries = size_t(numFaces) * 3;
    if (!prepared || !prepared->validated || !adjacency ||
        prepared->generation != buffers.generation || prepared->adjacency.size() != entries ||
        std::memcmp(adjacency, prepared->adjacency.data(), entries * 4) != 0)
        return false;
    hr = prepared->validation;
    return true;
}

} // namespace d3dx

namespace
{

using namespace d3dx;

// One mesh's simplification: its arrays read on the caller's thread, its plan made on a worker.
struct PreparationJob
{
    // Used again when the task is finished, so the mesh must live until then.
    MeshObject* object = nullptr;
    MeshArrays source;
    // Stays null unless ReadJob succeeds completely; the later steps skip such a job.
    std::shared_ptr<PreparedPlan> prepared;
    bool givenAdjacency = false;
};

// What a plan is made from, read from the mesh as it stands; none when it cannot be read.
void ReadJob(const D3DXPMESHPREPARATION& request, PreparationJob& job)
{
    job.object = AsMeshObject(request.mesh);
    if (!job.object) return;
    // The earlier plan goes first, so a failure further down cannot leave it behind.
    job.object->KeepPreparedPlan(nullptr);
    auto prepared = std::make_shared<PreparedPlan>();
    // Recorded before the arrays are read; a later change of generation makes the plan unusable.
    prepared->generation = job.object->Generation();
    const size_t entries = size_t(job.object->GetNumFaces()) * 3;
    job.givenAdjacency = request.adjacency != nullptr;
    if (request.adjacency)
        prepared->adjacency.assign(request.adjacency, request.adjacency + entries);
    else
    {
        prepared->adjacency.resize(entries);
        if (FAILED(job.object->GenerateAdjacency(0.0f, prepared->adjacency.data()))) return;
    }
    prepared->hasAttributeWeights = request.attributeWeights != nullptr;
    if (request.attributeWeights) prepared->attributeWeights = *request.attributeWeights;
    prepared->minValue = request.minValue;
    prepared->options = request.options;
    prepared->adjacencyAhead = request.adjacencyAhead;
    prepared->adjacencyEpsilon = request.adjacencyEpsilon;
    if (FAILED(job.object->Read(job.source))) return;
    // Set last, so an early return above leaves the job without a plan.
    job.prepared = std::move(prepared);
}

// The base level's face order and the adjacency the progressive mesh will be asked for after
// it, at its largest level.
void MakeBaseLevelAhead(PreparedPlan& prepared)
{
    ProgressivePlan& plan = prepared.plan;
    plan.baseLevelOrder = BaseLevelFaceOrder(plan.arrays.indices, plan.records, plan.groups, 0);
    // The planned indices are set aside because AdjacencyByPosition reads the faces from
    // plan.arrays, which must hold them in base-level order for that call. They are put back at
    // the end.
    std::vector<uint32_t> planned = std::move(plan.arrays.indices);
    plan.arrays.indices.resize(planned.size());
    // Copies three 32-bit indices per face. With the order 2, 0, 1, new face 0 takes planned
    // indices 6 to 8 and new face 1 takes 0 to 2.
    for (size_t f = 0; f < plan.baseLevelOrder.size(); ++f)
        std::memcpy(&plan.arrays.indices[f * 3], &planned[size_t(plan.baseLevelOrder[f]) * 3], 12);
    MeshObject::AdjacencyCache& adjacency = plan.adjacency;
    adjacency.epsilon = prepared.adjacencyEpsilon;
    adjacency.entries.resize(planned.size());
    adjacency.traits =
        AdjacencyByPosition(plan.arrays, adjacency.epsilon, adjacency.entries.data());
    plan.arrays.indices = std::move(planned);
}

void Simplify(PreparationJob& job)
{
    if (!job.prepared) return;
    PreparedPlan& prepared = *job.prepared;
    try
    {
        // the caller validates the mesh before generating; a given adjacency is the one it passes
        if (job.givenAdjacency)
        {
            prepared.validation = ValidateArrays(job.source, prepared.adjacency.data());
            prepared.validated = true;
        }
        prepared.result =
            PlanProgressiveMesh(job.source, prepared.adjacency.data(),
                                prepared.hasAttributeWeights ? &prepared.attributeWeights : nullptr,
                                nullptr, prepared.minValue, prepared.options, prepared.plan);
        if (SUCCEEDED(prepared.result) && prepared.adjacencyAhead) MakeBaseLevelAhead(prepared);
    }
    catch (const std::bad_alloc&)
    {
        // Running out of memory becomes this job's result, so the other jobs carry on.
        prepared.result = E_OUTOFMEMORY;
    }
    // Frees the copied arrays now instead of holding them until the whole batch is finished.
    job.source = MeshArrays{};
}

} // namespace

struct D3DXPMESHPREPARATIONTASK
{
    std::vector<PreparationJob> jobs;
    unsigned threads = 0;
    std::thread runner;

    void Run()
    {
        // Each call touches only its own element, and the vector is not resized once the run
        // starts, so the jobs need no lock.
        host::RunJobs(jobs.size(), threads, [this](std::size_t i) { Simplify(jobs[i]); });
    }
};

D3DXPMESHPREPARATIONTASK* D3DXBeginPreparePMeshes(const D3DXPMESHPREPARATION* meshes,
                                                  std::size_t count, unsigned threads)
{
    // The caller owns the task and must pass it to D3DXFinishPreparePMeshes once, which joins the
    // thread and deletes it.
    auto* task = new D3DXPMESHPREPARATIONTASK;
    task->threads = threads;
    if (!meshes) count = 0;
    task->jobs.resize(count);
    for (std::size_t i = 0; i < count; ++i)
        ReadJob(meshes[i], task->jobs[i]);
    // An empty task is still returned, with no thread started.
    if (count == 0) return task;
    try
    {
        task->runner = std::thread([task] { task->Run(); });
    }
    catch (const std::system_error&)
    {
        task->Run(); // no thread to spare: the caller simplifies now
    }
    return task;
}

void D3DXFinishPreparePMeshes(D3DXPMESHPREPARATIONTASK* task)
{
    if (!task) return;
    // Not joinable when the batch was empty or ran on the caller's thread. Otherwise the join must
    // come before the jobs are read, since workers may still be writing them.
    if (task->runner.joinable()) task->runner.join();
    for (PreparationJob& job : task->jobs)
        if (job.prepared)
        {
            // the given adjacency is compared when the plan is taken; a computed one is not
            if (!job.givenAdjacency) job.prepared->adjacency.clear();
            job.object->KeepPreparedPlan(std::move(job.prepared));
        }
    delete task;
}

void D3DXPreparePMeshes(const D3DXPMESHPREPARATION* meshes, std::size_t count, unsigned threads)
{
    D3DXFinishPreparePMeshes(D3DXBeginPreparePMeshes(meshes, count, threads));
}
