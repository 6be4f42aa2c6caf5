// Progressive-mesh plans made ahead on worker threads, and taken by D3DXGeneratePMesh.
#include "platform/d3dx9/pmesh_preparation.h"

#include "platform/d3dx9/mesh/pmesh.h"
#include "platform/host/worker_pool.h"

#include <cstring>
#include <new>

namespace d3dx
{

bool MeshObject::TakePreparedPlan(const DWORD* adjacency,
                                  const D3DXATTRIBUTEWEIGHTS* attributeWeights,
                                  const float* vertexWeights, DWORD minValue, DWORD options,
                                  ProgressivePlan& plan, HRESULT& hr)
{
    std::shared_ptr<PreparedPlan> prepared = std::move(prepared_);
    if (!prepared || vertexWeights || prepared->generation != buffers_.generation ||
        prepared->minValue != minValue || prepared->options != options)
        return false;
    if (prepared->hasAttributeWeights != (attributeWeights != nullptr) ||
        (attributeWeights &&
         std::memcmp(attributeWeights, &prepared->attributeWeights, sizeof *attributeWeights) != 0))
        return false;
    const size_t entries = size_t(numFaces_) * 3;
    if (adjacency ? prepared->adjacency.size() != entries ||
                        std::memcmp(adjacency, prepared->adjacency.data(), entries * 4) != 0
                  : !prepared->adjacency.empty())
        return false;
    hr = prepared->result;
    plan = std::move(prepared->plan);
    return true;
}

} // namespace d3dx

void D3DXPreparePMeshes(const D3DXPMESHPREPARATION* meshes, std::size_t count, unsigned threads)
{
    using namespace d3dx;
    if (!meshes || count == 0) return;

    // the meshes' arrays read here, the simplification on the workers
    struct Job
    {
        MeshObject* object = nullptr;
        MeshArrays source;
        std::shared_ptr<PreparedPlan> prepared;
    };
    std::vector<Job> jobs(count);
    for (std::size_t i = 0; i < count; ++i)
    {
        const D3DXPMESHPREPARATION& request = meshes[i];
        Job& job = jobs[i];
        job.object = AsMeshObject(request.mesh);
        if (!job.object) continue;
        job.object->KeepPreparedPlan(nullptr);
        auto prepared = std::make_shared<PreparedPlan>();
        prepared->generation = job.object->Generation();
        const size_t entries = size_t(job.object->GetNumFaces()) * 3;
        if (request.adjacency)
            prepared->adjacency.assign(request.adjacency, request.adjacency + entries);
        else
        {
            prepared->adjacency.resize(entries);
            if (FAILED(job.object->GenerateAdjacency(0.0f, prepared->adjacency.data()))) continue;
        }
        prepared->hasAttributeWeights = request.attributeWeights != nullptr;
        if (request.attributeWeights) prepared->attributeWeights = *request.attributeWeights;
        prepared->minValue = request.minValue;
        prepared->options = request.options;
        if (FAILED(job.object->Read(job.source))) continue;
        job.prepared = std::move(prepared);
    }
    host::RunJobs(count, threads,
                  [&](std::size_t i)
                  {
                      Job& job = jobs[i];
                      if (!job.prepared) return;
                      PreparedPlan& prepared = *job.prepared;
                      try
                      {
                          prepared.result = PlanProgressiveMesh(
                              job.source, prepared.adjacency.data(),
                              prepared.hasAttributeWeights ? &prepared.attributeWeights : nullptr,
                              nullptr, prepared.minValue, prepared.options, prepared.plan);
                      }
                      catch (const std::bad_alloc&)
                      {
                          prepared.result = E_OUTOFMEMORY;
                      }
                      job.source = MeshArrays{};
                  });
    for (Job& job : jobs)
        if (job.prepared)
        {
            // the given adjacency is compared when the plan is taken; a computed one is not
            if (!meshes[&job - jobs.data()].adjacency) job.prepared->adjacency.clear();
            job.object->KeepPreparedPlan(std::move(job.prepared));
        }
}
