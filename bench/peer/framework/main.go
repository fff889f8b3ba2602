// terraform-provider-fwpeer: a yardstick for the benchmarks, never shipped. A minimal provider on
// the public Go plug-in framework that makes the same requests as our provider for the resources
// the benchmark uses (projects, an environment, flags and their targeting). Reads send the
// existence check our provider sends before each read, so the service sees the same requests.
package main

import (
	"context"
	"fmt"
	"log"
	"os"
	"strings"

	"github.com/hashicorp/terraform-plugin-framework/attr"
	"github.com/hashicorp/terraform-plugin-framework/datasource"
	"github.com/hashicorp/terraform-plugin-framework/diag"
	"github.com/hashicorp/terraform-plugin-framework/path"
	"github.com/hashicorp/terraform-plugin-framework/provider"
	pschema "github.com/hashicorp/terraform-plugin-framework/provider/schema"
	"github.com/hashicorp/terraform-plugin-framework/providerserver"
	"github.com/hashicorp/terraform-plugin-framework/resource"
	"github.com/hashicorp/terraform-plugin-framework/resource/schema"
	"github.com/hashicorp/terraform-plugin-framework/resource/schema/planmodifier"
	"github.com/hashicorp/terraform-plugin-framework/resource/schema/stringplanmodifier"
	"github.com/hashicorp/terraform-plugin-framework/types"

	"quorvel.local/bench/peer/api"
)

func main() {
	err := providerserver.Serve(context.Background(), func() provider.Provider { return &peer{} },
		providerserver.ServeOpts{Address: "registry.terraform.io/quorvel/fwpeer", ProtocolVersion: 6})
	if err != nil {
		log.Fatal(err)
	}
}

type peer struct{}

type providerModel struct {
	AccessToken types.String `tfsdk:"access_token"`
	APIHost     types.String `tfsdk:"api_host"`
}

func (*peer) Metadata(_ context.Context, _ provider.MetadataRequest, resp *provider.MetadataResponse) {
	resp.TypeName = "fwpeer"
}

func (*peer) Schema(_ context.Context, _ provider.SchemaRequest, resp *provider.SchemaResponse) {
	resp.Schema = pschema.Schema{Attributes: map[string]pschema.Attribute{
		"access_token": pschema.StringAttribute{Optional: true, Sensitive: true},
		"api_host":     pschema.StringAttribute{Optional: true},
	}}
}

func orEnv(v types.String, name, fallback string) string {
	if !v.IsNull() && !v.IsUnknown() {
		return v.ValueString()
	}
	if e := os.Getenv(name); e != "" {
		return e
	}
	return fallback
}

func (*peer) Configure(ctx context.Context, req provider.ConfigureRequest, resp *provider.ConfigureResponse) {
	var m providerModel
	resp.Diagnostics.Append(req.Config.Get(ctx, &m)...)
	if resp.Diagnostics.HasError() {
		return
	}
	resp.ResourceData = api.New(orEnv(m.APIHost, "QUORVEL_API_HOST", "http://127.0.0.1"),
		orEnv(m.AccessToken, "QUORVEL_ACCESS_TOKEN", ""))
}

func (*peer) Resources(context.Context) []func() resource.Resource {
	return []func() resource.Resource{
		func() resource.Resource { return &projectResource{} },
		func() resource.Resource { return &environmentResource{} },
		func() resource.Resource { return &flagResource{} },
		func() resource.Resource { return &targetingResource{} },
	}
}

func (*peer) DataSources(context.Context) []func() datasource.DataSource { return nil }

// base carries the client into every resource.
type base struct{ c *api.Client }

func (b *base) Configure(_ context.Context, req resource.ConfigureRequest, _ *resource.ConfigureResponse) {
	if c, ok := req.ProviderData.(*api.Client); ok {
		b.c = c
	}
}

func addErr(d *diag.Diagnostics, err error) bool {
	if err != nil {
		d.AddError("request failed", err.Error())
		return true
	}
	return false
}

// nilIfEmpty keeps an absent list absent in the state.
func nilIfEmpty(s []string) []string {
	if len(s) == 0 {
		return nil
	}
	return s
}

// ---- project ----

type projectResource struct{ base }

type envModel struct {
	Key                types.String `tfsdk:"key"`
	Name               types.String `tfsdk:"name"`
	APIKey             types.String `tfsdk:"api_key"`
	MobileKey          types.String `tfsdk:"mobile_key"`
	ClientSideID       types.String `tfsdk:"client_side_id"`
	Color              types.String `tfsdk:"color"`
	DefaultTTL         types.Int64  `tfsdk:"default_ttl"`
	SecureMode         types.Bool   `tfsdk:"secure_mode"`
	DefaultTrackEvents types.Bool   `tfsdk:"default_track_events"`
	Tags               types.Set    `tfsdk:"tags"`
}

var envType = types.ObjectType{AttrTypes: map[string]attr.Type{
	"key": types.StringType, "name": types.StringType, "api_key": types.StringType,
	"mobile_key": types.StringType, "client_side_id": types.StringType, "color": types.StringType,
	"default_ttl": types.Int64Type, "secure_mode": types.BoolType, "default_track_events": types.BoolType,
	"tags": types.SetType{ElemType: types.StringType},
}}

type projectModel struct {
	Key          types.String `tfsdk:"key"`
	Name         types.String `tfsdk:"name"`
	Tags         []string     `tfsdk:"tags"`
	Environments types.List   `tfsdk:"environments"`
}

func (*projectResource) Metadata(_ context.Context, req resource.MetadataRequest, resp *resource.MetadataResponse) {
	resp.TypeName = req.ProviderTypeName + "_project"
}

func (*projectResource) Schema(_ context.Context, _ resource.SchemaRequest, resp *resource.SchemaResponse) {
	computed := func(sensitive bool) schema.StringAttribute {
		return schema.StringAttribute{Computed: true, Sensitive: sensitive}
	}
	resp.Schema = schema.Schema{Attributes: map[string]schema.Attribute{
		"key": schema.StringAttribute{Required: true,
			PlanModifiers: []planmodifier.String{stringplanmodifier.RequiresReplace()}},
		"name": schema.StringAttribute{Required: true},
		"tags": schema.SetAttribute{Optional: true, ElementType: types.StringType},
		"environments": schema.ListNestedAttribute{Computed: true, NestedObject: schema.NestedAttributeObject{
			Attributes: map[string]schema.Attribute{
				"key": computed(false), "name": computed(false), "api_key": computed(true),
				"mobile_key": computed(true), "client_side_id": computed(true), "color": computed(false),
				"default_ttl":          schema.Int64Attribute{Computed: true},
				"secure_mode":          schema.BoolAttribute{Computed: true},
				"default_track_events": schema.BoolAttribute{Computed: true},
				"tags":                 schema.SetAttribute{Computed: true, ElementType: types.StringType},
			}}},
	}}
}

// read is the refresh: one GET, as ours sends; false when the project is gone.
func (r *projectResource) read(ctx context.Context, m *projectModel, d *diag.Diagnostics) bool {
	return r.readGet(ctx, m, d)
}

func (r *projectResource) Create(ctx context.Context, req resource.CreateRequest, resp *resource.CreateResponse) {
	var m projectModel
	if resp.Diagnostics.Append(req.Plan.Get(ctx, &m)...); resp.Diagnostics.HasError() {
		return
	}
	key, name := m.Key.ValueString(), m.Name.ValueString()
	if addErr(&resp.Diagnostics, r.c.CreateProject(ctx, key, name)) ||
		addErr(&resp.Diagnostics, r.c.PatchProject(ctx, key, name, m.Tags)) {
		return
	}
	if !r.readGet(ctx, &m, &resp.Diagnostics) {
		return
	}
	resp.Diagnostics.Append(resp.State.Set(ctx, &m)...)
}

// readGet is the read after a create or update: the GET alone, as our provider sends it.
func (r *projectResource) readGet(ctx context.Context, m *projectModel, d *diag.Diagnostics) bool {
	p, found, err := r.c.GetProject(ctx, m.Key.ValueString())
	if addErr(d, err) || !found {
		return false
	}
	envs := make([]envModel, 0, len(p.Environments))
	for _, e := range p.Environments {
		tags, diags := types.SetValueFrom(ctx, types.StringType, append([]string{}, e.Tags...))
		d.Append(diags...)
		envs = append(envs, envModel{Key: types.StringValue(e.Key), Name: types.StringValue(e.Name),
			APIKey: types.StringValue(e.APIKey), MobileKey: types.StringValue(e.MobileKey),
			ClientSideID: types.StringValue(e.ID), Color: types.StringValue(e.Color),
			DefaultTTL: types.Int64Value(int64(e.DefaultTTL)), SecureMode: types.BoolValue(e.SecureMode),
			DefaultTrackEvents: types.BoolValue(e.DefaultTrackEvents), Tags: tags})
	}
	list, diags := types.ListValueFrom(ctx, envType, envs)
	d.Append(diags...)
	m.Name, m.Tags, m.Environments = types.StringValue(p.Name), nilIfEmpty(p.Tags), list
	return !d.HasError()
}

func (r *projectResource) Read(ctx context.Context, req resource.ReadRequest, resp *resource.ReadResponse) {
	var m projectModel
	if resp.Diagnostics.Append(req.State.Get(ctx, &m)...); resp.Diagnostics.HasError() {
		return
	}
	if !r.read(ctx, &m, &resp.Diagnostics) {
		if !resp.Diagnostics.HasError() {
			resp.State.RemoveResource(ctx)
		}
		return
	}
	resp.Diagnostics.Append(resp.State.Set(ctx, &m)...)
}

func (r *projectResource) Update(ctx context.Context, req resource.UpdateRequest, resp *resource.UpdateResponse) {
	var m projectModel
	if resp.Diagnostics.Append(req.Plan.Get(ctx, &m)...); resp.Diagnostics.HasError() {
		return
	}
	if addErr(&resp.Diagnostics, r.c.PatchProject(ctx, m.Key.ValueString(), m.Name.ValueString(), m.Tags)) ||
		!r.readGet(ctx, &m, &resp.Diagnostics) {
		return
	}
	resp.Diagnostics.Append(resp.State.Set(ctx, &m)...)
}

func (r *projectResource) Delete(ctx context.Context, req resource.DeleteRequest, resp *resource.DeleteResponse) {
	var key types.String
	resp.Diagnostics.Append(req.State.GetAttribute(ctx, path.Root("key"), &key)...)
	addErr(&resp.Diagnostics, r.c.DeleteProject(ctx, key.ValueString()))
}

// gone ends a read that found nothing: the resource leaves the state unless a request failed.
func gone(ctx context.Context, resp *resource.ReadResponse) {
	if !resp.Diagnostics.HasError() {
		resp.State.RemoveResource(ctx)
	}
}

func requiresReplace() []planmodifier.String {
	return []planmodifier.String{stringplanmodifier.RequiresReplace()}
}

// ---- environment ----

type environmentResource struct{ base }

type environmentModel struct {
	ProjectKey types.String `tfsdk:"project_key"`
	Key        types.String `tfsdk:"key"`
	Name       types.String `tfsdk:"name"`
	Color      types.String `tfsdk:"color"`
	APIKey     types.String `tfsdk:"api_key"`
	MobileKey  types.String `tfsdk:"mobile_key"`
}

func (*environmentResource) Metadata(_ context.Context, req resource.MetadataRequest, resp *resource.MetadataResponse) {
	resp.TypeName = req.ProviderTypeName + "_environment"
}

func (*environmentResource) Schema(_ context.Context, _ resource.SchemaRequest, resp *resource.SchemaResponse) {
	keep := []planmodifier.String{stringplanmodifier.UseStateForUnknown()}
	resp.Schema = schema.Schema{Attributes: map[string]schema.Attribute{
		"project_key": schema.StringAttribute{Required: true, PlanModifiers: requiresReplace()},
		"key":         schema.StringAttribute{Required: true, PlanModifiers: requiresReplace()},
		"name":        schema.StringAttribute{Required: true},
		"color":       schema.StringAttribute{Required: true},
		"api_key":     schema.StringAttribute{Computed: true, Sensitive: true, PlanModifiers: keep},
		"mobile_key":  schema.StringAttribute{Computed: true, Sensitive: true, PlanModifiers: keep},
	}}
}

func (r *environmentResource) get(ctx context.Context, m *environmentModel, d *diag.Diagnostics) bool {
	e, found, err := r.c.GetEnvironment(ctx, m.ProjectKey.ValueString(), m.Key.ValueString())
	if addErr(d, err) || !found {
		return false
	}
	m.Name, m.Color = types.StringValue(e.Name), types.StringValue(e.Color)
	m.APIKey, m.MobileKey = types.StringValue(e.APIKey), types.StringValue(e.MobileKey)
	return true
}

func (r *environmentResource) patch(ctx context.Context, m *environmentModel, d *diag.Diagnostics) bool {
	return !addErr(d, r.c.PatchEnvironment(ctx, m.ProjectKey.ValueString(), m.Key.ValueString(),
		m.Name.ValueString(), m.Color.ValueString())) && r.get(ctx, m, d)
}

func (r *environmentResource) Create(ctx context.Context, req resource.CreateRequest, resp *resource.CreateResponse) {
	var m environmentModel
	if resp.Diagnostics.Append(req.Plan.Get(ctx, &m)...); resp.Diagnostics.HasError() {
		return
	}
	err := r.c.CreateEnvironment(ctx, m.ProjectKey.ValueString(), m.Key.ValueString(), m.Name.ValueString(), m.Color.ValueString())
	// The patch reads the environment back, and the create reads it once more, as ours does.
	if addErr(&resp.Diagnostics, err) || !r.patch(ctx, &m, &resp.Diagnostics) || !r.get(ctx, &m, &resp.Diagnostics) {
		return
	}
	resp.Diagnostics.Append(resp.State.Set(ctx, &m)...)
}

func (r *environmentResource) Read(ctx context.Context, req resource.ReadRequest, resp *resource.ReadResponse) {
	var m environmentModel
	if resp.Diagnostics.Append(req.State.Get(ctx, &m)...); resp.Diagnostics.HasError() {
		return
	}
	if !r.get(ctx, &m, &resp.Diagnostics) {
		gone(ctx, resp)
		return
	}
	resp.Diagnostics.Append(resp.State.Set(ctx, &m)...)
}

func (r *environmentResource) Update(ctx context.Context, req resource.UpdateRequest, resp *resource.UpdateResponse) {
	var m environmentModel
	if resp.Diagnostics.Append(req.Plan.Get(ctx, &m)...); resp.Diagnostics.HasError() || !r.patch(ctx, &m, &resp.Diagnostics) {
		return
	}
	resp.Diagnostics.Append(resp.State.Set(ctx, &m)...)
}

func (r *environmentResource) Delete(ctx context.Context, req resource.DeleteRequest, resp *resource.DeleteResponse) {
	var m environmentModel
	if resp.Diagnostics.Append(req.State.Get(ctx, &m)...); resp.Diagnostics.HasError() {
		return
	}
	addErr(&resp.Diagnostics, r.c.DeleteEnvironment(ctx, m.ProjectKey.ValueString(), m.Key.ValueString()))
}

// ---- flag ----

type flagResource struct{ base }

type variationModel struct {
	Name  types.String `tfsdk:"name"`
	Value string       `tfsdk:"value"`
}

type flagModel struct {
	ID            types.String     `tfsdk:"id"`
	ProjectKey    types.String     `tfsdk:"project_key"`
	Key           types.String     `tfsdk:"key"`
	Name          types.String     `tfsdk:"name"`
	VariationType types.String     `tfsdk:"variation_type"`
	Tags          []string         `tfsdk:"tags"`
	Variations    []variationModel `tfsdk:"variations"`
}

func (*flagResource) Metadata(_ context.Context, req resource.MetadataRequest, resp *resource.MetadataResponse) {
	resp.TypeName = req.ProviderTypeName + "_flag"
}

func (*flagResource) Schema(_ context.Context, _ resource.SchemaRequest, resp *resource.SchemaResponse) {
	resp.Schema = schema.Schema{
		Attributes: map[string]schema.Attribute{
			"id": schema.StringAttribute{Computed: true,
				PlanModifiers: []planmodifier.String{stringplanmodifier.UseStateForUnknown()}},
			"project_key":    schema.StringAttribute{Required: true, PlanModifiers: requiresReplace()},
			"key":            schema.StringAttribute{Required: true, PlanModifiers: requiresReplace()},
			"name":           schema.StringAttribute{Required: true},
			"variation_type": schema.StringAttribute{Required: true, PlanModifiers: requiresReplace()},
			"tags":           schema.SetAttribute{Optional: true, ElementType: types.StringType},
		},
		Blocks: map[string]schema.Block{
			"variations": schema.ListNestedBlock{NestedObject: schema.NestedBlockObject{
				Attributes: map[string]schema.Attribute{
					"name":  schema.StringAttribute{Optional: true},
					"value": schema.StringAttribute{Required: true},
				}}},
		},
	}
}

func (r *flagResource) get(ctx context.Context, m *flagModel, d *diag.Diagnostics) bool {
	f, found, err := r.c.GetFlag(ctx, m.ProjectKey.ValueString(), m.Key.ValueString())
	if addErr(d, err) || !found {
		return false
	}
	m.Variations = m.Variations[:0]
	for _, v := range f.Variations {
		name := types.StringNull()
		if v.Name != "" {
			name = types.StringValue(v.Name)
		}
		m.Variations = append(m.Variations, variationModel{Name: name, Value: fmt.Sprint(v.Value)})
	}
	m.ID = types.StringValue(m.ProjectKey.ValueString() + "/" + f.Key)
	m.Name, m.Tags = types.StringValue(f.Name), nilIfEmpty(f.Tags)
	return true
}

func (r *flagResource) Create(ctx context.Context, req resource.CreateRequest, resp *resource.CreateResponse) {
	var m flagModel
	if resp.Diagnostics.Append(req.Plan.Get(ctx, &m)...); resp.Diagnostics.HasError() {
		return
	}
	var variations []api.Variation
	for _, v := range m.Variations {
		variations = append(variations, api.Variation{Name: v.Name.ValueString(), Value: v.Value == "true"})
	}
	err := r.c.CreateFlagIn(ctx, m.ProjectKey.ValueString(), m.Key.ValueString(), m.Name.ValueString(), variations, m.Tags)
	if addErr(&resp.Diagnostics, err) || !r.get(ctx, &m, &resp.Diagnostics) {
		return
	}
	resp.Diagnostics.Append(resp.State.Set(ctx, &m)...)
}

func (r *flagResource) Read(ctx context.Context, req resource.ReadRequest, resp *resource.ReadResponse) {
	var m flagModel
	if resp.Diagnostics.Append(req.State.Get(ctx, &m)...); resp.Diagnostics.HasError() {
		return
	}
	if !r.get(ctx, &m, &resp.Diagnostics) {
		gone(ctx, resp)
		return
	}
	resp.Diagnostics.Append(resp.State.Set(ctx, &m)...)
}

func (r *flagResource) Update(ctx context.Context, req resource.UpdateRequest, resp *resource.UpdateResponse) {
	var m flagModel
	if resp.Diagnostics.Append(req.Plan.Get(ctx, &m)...); resp.Diagnostics.HasError() {
		return
	}
	err := r.c.PatchFlag(ctx, m.ProjectKey.ValueString(), m.Key.ValueString(), m.Name.ValueString(), m.Tags)
	if addErr(&resp.Diagnostics, err) || !r.get(ctx, &m, &resp.Diagnostics) {
		return
	}
	resp.Diagnostics.Append(resp.State.Set(ctx, &m)...)
}

func (r *flagResource) Delete(ctx context.Context, req resource.DeleteRequest, resp *resource.DeleteResponse) {
	var m flagModel
	if resp.Diagnostics.Append(req.State.Get(ctx, &m)...); resp.Diagnostics.HasError() {
		return
	}
	addErr(&resp.Diagnostics, r.c.DeleteFlag(ctx, m.ProjectKey.ValueString(), m.Key.ValueString()))
}

// ---- a flag's targeting in one environment ----

type targetingResource struct{ base }

type clauseModel struct {
	Attribute string   `tfsdk:"attribute"`
	Op        string   `tfsdk:"op"`
	Values    []string `tfsdk:"values"`
	Negate    bool     `tfsdk:"negate"`
}

type ruleModel struct {
	Clauses   []clauseModel `tfsdk:"clauses"`
	Variation int64         `tfsdk:"variation"`
}

type userTargetModel struct {
	Values []string `tfsdk:"values"`
}

type fallthroughModel struct {
	Variation int64 `tfsdk:"variation"`
}

type targetingModel struct {
	FlagID           string             `tfsdk:"flag_id"`
	EnvKey           string             `tfsdk:"env_key"`
	TargetingEnabled bool               `tfsdk:"targeting_enabled"`
	OffVariation     int64              `tfsdk:"off_variation"`
	UserTargets      []userTargetModel  `tfsdk:"user_targets"`
	Rules            []ruleModel        `tfsdk:"rules"`
	FlagFallthrough  []fallthroughModel `tfsdk:"flag_fallthrough"`
}

func (m *targetingModel) keys(d *diag.Diagnostics) (string, string, bool) {
	project, flag, ok := strings.Cut(m.FlagID, "/")
	if !ok || project == "" || flag == "" {
		d.AddAttributeError(path.Root("flag_id"), "invalid flag_id", m.FlagID+" is not <project>/<flag>")
		return "", "", false
	}
	return project, flag, true
}

func (*targetingResource) Metadata(_ context.Context, req resource.MetadataRequest, resp *resource.MetadataResponse) {
	resp.TypeName = req.ProviderTypeName + "_flag_environment"
}

func (*targetingResource) Schema(_ context.Context, _ resource.SchemaRequest, resp *resource.SchemaResponse) {
	strs := schema.ListAttribute{Optional: true, ElementType: types.StringType}
	resp.Schema = schema.Schema{
		Attributes: map[string]schema.Attribute{
			"flag_id":           schema.StringAttribute{Required: true, PlanModifiers: requiresReplace()},
			"env_key":           schema.StringAttribute{Required: true, PlanModifiers: requiresReplace()},
			"targeting_enabled": schema.BoolAttribute{Optional: true},
			"off_variation":     schema.Int64Attribute{Required: true},
		},
		Blocks: map[string]schema.Block{
			"user_targets": schema.ListNestedBlock{NestedObject: schema.NestedBlockObject{
				Attributes: map[string]schema.Attribute{"values": strs}}},
			"rules": schema.ListNestedBlock{NestedObject: schema.NestedBlockObject{
				Attributes: map[string]schema.Attribute{"variation": schema.Int64Attribute{Optional: true}},
				Blocks: map[string]schema.Block{
					"clauses": schema.ListNestedBlock{NestedObject: schema.NestedBlockObject{
						Attributes: map[string]schema.Attribute{
							"attribute": schema.StringAttribute{Required: true},
							"op":        schema.StringAttribute{Required: true},
							"values":    schema.ListAttribute{Required: true, ElementType: types.StringType},
							"negate":    schema.BoolAttribute{Optional: true},
						}}},
				}}},
			"flag_fallthrough": schema.ListNestedBlock{NestedObject: schema.NestedBlockObject{
				Attributes: map[string]schema.Attribute{"variation": schema.Int64Attribute{Optional: true}}}},
		},
	}
}

func (m *targetingModel) targeting() api.Targeting {
	t := api.Targeting{On: m.TargetingEnabled, OffVariation: int(m.OffVariation)}
	for i, u := range m.UserTargets {
		t.Targets = append(t.Targets, api.Target{Values: u.Values, Variation: i})
	}
	for _, r := range m.Rules {
		variation := int(r.Variation)
		rule := api.Rule{Variation: &variation}
		for _, c := range r.Clauses {
			rule.Clauses = append(rule.Clauses, api.Clause{Attribute: c.Attribute, Op: c.Op, Values: c.Values, Negate: c.Negate})
		}
		t.Rules = append(t.Rules, rule)
	}
	if len(m.FlagFallthrough) == 1 {
		variation := int(m.FlagFallthrough[0].Variation)
		t.Fallthrough.Variation = &variation
	}
	return t
}

// get reads the flag's targeting in the environment into m; false when either is gone.
func (r *targetingResource) get(ctx context.Context, m *targetingModel, d *diag.Diagnostics) bool {
	project, flag, ok := m.keys(d)
	if !ok {
		return false
	}
	f, found, err := r.c.GetFlag(ctx, project, flag)
	if addErr(d, err) || !found {
		return false
	}
	t, ok := f.Environments[m.EnvKey]
	if !ok {
		return false
	}
	m.TargetingEnabled, m.OffVariation = t.On, int64(t.OffVariation)
	m.UserTargets = nil
	for i := range f.Variations {
		var values []string
		for _, target := range t.Targets {
			if target.Variation == i {
				values = nilIfEmpty(target.Values)
			}
		}
		if i < len(t.Targets) || values != nil {
			m.UserTargets = append(m.UserTargets, userTargetModel{Values: values})
		}
	}
	m.Rules = nil
	for _, rule := range t.Rules {
		rm := ruleModel{}
		if rule.Variation != nil {
			rm.Variation = int64(*rule.Variation)
		}
		for _, c := range rule.Clauses {
			rm.Clauses = append(rm.Clauses, clauseModel{Attribute: c.Attribute, Op: c.Op, Values: c.Values, Negate: c.Negate})
		}
		m.Rules = append(m.Rules, rm)
	}
	m.FlagFallthrough = nil
	if t.Fallthrough.Variation != nil {
		m.FlagFallthrough = []fallthroughModel{{Variation: int64(*t.Fallthrough.Variation)}}
	}
	return true
}

func (r *targetingResource) apply(ctx context.Context, m *targetingModel, d *diag.Diagnostics) bool {
	project, flag, ok := m.keys(d)
	return ok && !addErr(d, r.c.ApplyTargeting(ctx, project, flag, m.EnvKey, m.targeting())) && r.get(ctx, m, d)
}

func (r *targetingResource) Create(ctx context.Context, req resource.CreateRequest, resp *resource.CreateResponse) {
	var m targetingModel
	if resp.Diagnostics.Append(req.Plan.Get(ctx, &m)...); resp.Diagnostics.HasError() || !r.apply(ctx, &m, &resp.Diagnostics) {
		return
	}
	resp.Diagnostics.Append(resp.State.Set(ctx, &m)...)
}

func (r *targetingResource) Read(ctx context.Context, req resource.ReadRequest, resp *resource.ReadResponse) {
	var m targetingModel
	if resp.Diagnostics.Append(req.State.Get(ctx, &m)...); resp.Diagnostics.HasError() {
		return
	}
	if !r.get(ctx, &m, &resp.Diagnostics) {
		gone(ctx, resp)
		return
	}
	resp.Diagnostics.Append(resp.State.Set(ctx, &m)...)
}

func (r *targetingResource) Update(ctx context.Context, req resource.UpdateRequest, resp *resource.UpdateResponse) {
	var m targetingModel
	if resp.Diagnostics.Append(req.Plan.Get(ctx, &m)...); resp.Diagnostics.HasError() || !r.apply(ctx, &m, &resp.Diagnostics) {
		return
	}
	resp.Diagnostics.Append(resp.State.Set(ctx, &m)...)
}

func (r *targetingResource) Delete(ctx context.Context, req resource.DeleteRequest, resp *resource.DeleteResponse) {
	var m targetingModel
	if resp.Diagnostics.Append(req.State.Get(ctx, &m)...); resp.Diagnostics.HasError() {
		return
	}
	if project, flag, ok := m.keys(&resp.Diagnostics); ok {
		addErr(&resp.Diagnostics, r.c.RemoveTargeting(ctx, project, flag, m.EnvKey))
	}
}
